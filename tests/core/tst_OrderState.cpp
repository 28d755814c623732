/*
 * Table-driven checks of OrderState: each of the 23 cases has a server code and a display name, a
 * code parses back only when it matches exactly, and equality and hashing go by code.
 * getStatusName uses the case's own name and falls back to the given server text only when that
 * name is empty.
 */
#include "core/OrderState.h"

#include <QTest>

using namespace Qt::StringLiterals;

class tst_OrderState : public QObject
{
    Q_OBJECT
private slots:
    void codes_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        // One row per case. An empty name means the case has no display text of its own, and
        // several names are shared: four cases show "Cancelled" and three show "On Hold".
        const QList<std::tuple<OrderState::Value, const char *, const char *>> rows = {
            {OrderState::picked, "PKD", "Picked from Sender"},
            {OrderState::received, "REC", "Received in Warehouse"},
            {OrderState::shelved, "SLV", "Shelved in Warehouse"},
            {OrderState::returnedToWarehouse, "RTW", ""},
            {OrderState::dispatched, "DSP", "Dispatched"},
            {OrderState::delivered, "DLV", "Delivered"},
            {OrderState::returnToClient, "RTC", "Cancelled"},
            {OrderState::created, "CRE", "Pending Pickup"},
            {OrderState::aborted, "ABT", "Cancelled"},
            {OrderState::notDelivered, "NDLV", "Not Delivered"},
            {OrderState::readyToDispatch, "RTD", "Ready to Dispatch"},
            {OrderState::bagged, "BAG", "In Transit"},
            {OrderState::requested, "RQST", ""},
            {OrderState::returned, "RETD", "Cancelled"},
            {OrderState::notPicked, "NPKD", ""},
            {OrderState::confirmed, "CNF", ""},
            {OrderState::cancelled, "CXL", "Cancelled"},
            {OrderState::live, "LIV", ""},
            {OrderState::missing, "MSG", "On Hold"},
            {OrderState::returnToSender, "RTS", ""},
            {OrderState::onHold, "HLD", "On Hold"},
            {OrderState::suspended, "SUS", "On Hold"},
            {OrderState::lost, "LST", "Lost"},
        };
        for (const auto &[value, code, name] : rows)
            QTest::newRow(code) << int(value) << QString::fromLatin1(code) << QString::fromLatin1(name);
    }

    void codes()
    {
        QFETCH(int, value);
        QFETCH(QString, code);
        QFETCH(QString, name);
        // The value travels as an int because the column type is int, and is cast back to the enum
        // here.
        const OrderState state(static_cast<OrderState::Value>(value));
        QCOMPARE(state.rawValue(), code);
        QCOMPARE(OrderState::fromRawValue(code), std::optional<OrderState>(state));
        QCOMPARE(state.statusName(), name);
        // The server's own text shows only where the case has no name.
        QCOMPARE(state.getStatusName(u"Server text"_s), name.isEmpty() ? u"Server text"_s : name);
        // With no server text, a case with no name yields an empty string.
        QCOMPARE(state.getStatusName(QString()), name);
    }

    void everyCaseIsInTheTable()
    {
        // allCases lists the enumerators in value order 0 to 22, so adding a case means changing
        // this count and the table above.
        QCOMPARE(OrderState::allCases().size(), 23);
        for (int i = 0; i < 23; ++i)
            QCOMPARE(int(OrderState::Value(OrderState::allCases().at(i))), i);
    }

    // Parsing is exact: case-sensitive, with no trimming and no prefix or partial match.
    void unknownCodes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("empty") << QString();
        QTest::newRow("unknown-three-letters") << u"XYZ"_s;
        QTest::newRow("lower-case") << u"pkd"_s;
        QTest::newRow("leading-space") << u" PKD"_s;
        QTest::newRow("trailing-space") << u"DLV "_s;
        QTest::newRow("prefix") << u"NDL"_s;
        QTest::newRow("longer") << u"PKDX"_s;
    }

    void unknownCodes()
    {
        QFETCH(QString, code);
        QVERIFY(!OrderState::fromRawValue(code));
    }

    void equalityGoesByCode()
    {
        QVERIFY(OrderState(OrderState::missing) == *OrderState::fromRawValue(u"MSG"_s));
        // missing and onHold both show "On Hold", yet they are unequal, so equality does not go by
        // name.
        QVERIFY(OrderState(OrderState::missing) != OrderState(OrderState::onHold));
        QVERIFY(qHash(OrderState(OrderState::lost)) == qHash(*OrderState::fromRawValue(u"LST"_s)));
    }
};

QTEST_APPLESS_MAIN(tst_OrderState)
#include "tst_OrderState.moc"
