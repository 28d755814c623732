/*
 * Tests FloatingLabelTextField both through its state queries and through the pixels it paints.
 * Form builds a window holding the field under test and a second field to take focus. The field is
 * styled with widely separated colours so that a grab can count pixels of each colour in three
 * places: the title band (the top contents margin), the text band (the contents rect) and the
 * bottom rows of the middle column. Tests that need focus call active() first. Where the title may
 * animate, checks are retried with QTRY. Text set from code must show at once, so those checks are
 * not retried.
 */
#include "platform/kits/floatinglabel/FloatingLabelTextField.h"
#include "platform/ui/UITextFieldDelegate.h"

#include <QImage>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {

// Colours far apart, so each shows on its own in a grab.
const QColor titleColor(220, 0, 0);
const QColor selectedTitleColor(0, 170, 0);
const QColor lineColor(0, 0, 230);
const QColor selectedLineColor(230, 0, 230);
const QColor placeholderColor(0, 190, 190);

// A pixel that is mostly colour (antialiased text blends with the background).
bool near(QRgb pixel, const QColor &colour)
{
    // Uses the sum of absolute channel differences, and anything under 120 counts as near. For
    // example, pixel (200,30,20) is 20+30+20 = 70 from titleColor, so it counts.
    const int d = std::abs(qRed(pixel) - colour.red()) + std::abs(qGreen(pixel) - colour.green())
                  + std::abs(qBlue(pixel) - colour.blue());
    return d < 120;
}

int countNear(const QImage &image, const QRect &area, const QColor &colour)
{
    int count = 0;
    // The area is clipped to the image, so a band reaching past the grab never reads outside it.
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            count += near(image.pixel(x, y), colour) ? 1 : 0;
    return count;
}

// Counts begin-editing and end-editing calls. It refuses any replacement containing a digit, so
// typing "a1b" one key at a time leaves "ab".
struct Recorder : QObject, UITextFieldDelegate
{
    int began = 0;
    int ended = 0;
    void textFieldDidBeginEditing(UITextField *) override { ++began; }
    void textFieldDidEndEditing(UITextField *) override { ++ended; }
    bool textFieldShouldChangeCharacters(UITextField *, int, int, const QString &replacement) override
    {
        for (const QChar c : replacement)
            if (c.isDigit())
                return false;
        return true;
    }
};

// A window with the field under test and a second field to move focus to.
struct Form
{
    // The window owns both fields as Qt children, so destroying the Form destroys them too.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    FloatingLabelTextField *field = nullptr;
    FloatingLabelTextField *other = nullptr;

    Form()
    {
        window->resize(300, 160);
        auto *layout = new QVBoxLayout(window.get());
        field = new FloatingLabelTextField(window.get());
        field->setObjectName(QStringLiteral("field"));
        // The placeholder and the title use the same words. titleFallsBackToThePlaceholder clears
        // the title and expects these words to be drawn instead.
        field->setPlaceholder(QStringLiteral("First name"), placeholderColor);
        field->setTitle(QStringLiteral("First name"));
        field->setTitleColor(titleColor);
        field->setSelectedTitleColor(selectedTitleColor);
        field->setLineColor(lineColor);
        field->setSelectedLineColor(selectedLineColor);
        // These heights are what lineRows counts: one row when unselected, three when selected.
        field->setLineHeight(1.0);
        field->setSelectedLineHeight(3.0);
        other = new FloatingLabelTextField(window.get());
        layout->addWidget(field);
        layout->addWidget(other);
        layout->addStretch();
        window->show();
        window->activateWindow();
    }
    // The window is active with the focus on the other field.
    [[nodiscard]] bool active() const
    {
        // Returns false rather than failing, so the caller's QVERIFY reports the failure. Focus
        // goes to the other field so the test starts with the field under test not editing.
        if (!QTest::qWaitForWindowActive(window.get()))
            return false;
        other->setFocus();
        // Focus moves through events, so this polls until the other field has it and the field
        // under test has stopped editing.
        return QTest::qWaitFor([this] { return other->hasFocus() && !field->isEditing(); });
    }

    [[nodiscard]] QImage image() const { return field->grab().toImage(); }
    // The risen title is drawn in the top contents margin, above the text band.
    [[nodiscard]] QRect titleBand() const { return {0, 0, field->width(), field->contentsMargins().top()}; }
    [[nodiscard]] QRect textBand() const { return field->contentsRect(); }
    [[nodiscard]] int titlePixels(const QColor &colour) const { return countNear(image(), titleBand(), colour); }
    // Rows of the bottom line drawn at the field's middle column.
    [[nodiscard]] int lineRows(const QColor &colour) const
    {
        const QImage img = image();
        int rows = 0;
        // Scans only the bottom six rows, so a selected line of three rows counts as 3, and any
        // other colour there does not count.
        for (int y = img.height() - 1; y >= img.height() - 6; --y)
            rows += near(img.pixel(img.width() / 2, y), colour) ? 1 : 0;
        return rows;
    }
};

} // namespace

class tst_FloatingLabelTextField : public QObject
{
    Q_OBJECT

private slots:
    void emptyAndUnfocusedShowsThePlaceholderOnly()
    {
        Form form;
        // An empty, unfocused field draws no title, shows the placeholder in the text band, and
        // draws a one-row line.
        QVERIFY(!form.field->isTitleVisible());
        QVERIFY(!form.field->isShowingSelectedLook());
        QCOMPARE(form.titlePixels(titleColor), 0);
        QVERIFY(countNear(form.image(), form.textBand(), placeholderColor) > 0);
        QCOMPARE(form.lineRows(lineColor), 1);
    }

    void focusRaisesTheTitleInTheSelectedLook()
    {
        Form form;
        QVERIFY(form.active());
        QTest::mouseClick(form.field, Qt::LeftButton);
        // Focus arrives through events after the click, so the check is retried.
        QTRY_VERIFY(form.field->hasFocus());
        QVERIFY(form.field->isEditing());
        QVERIFY(form.field->isTitleVisible());
        QVERIFY(form.field->isShowingSelectedLook());
        QCOMPARE(form.field->currentTitleColor(), selectedTitleColor);
        // The title may animate in, so this waits for the selected colour before checking that the
        // unselected colour is absent.
        QTRY_VERIFY(form.titlePixels(selectedTitleColor) > 0);
        QCOMPARE(form.titlePixels(titleColor), 0);
        QCOMPARE(form.lineRows(selectedLineColor), 3);
        // The risen title stands in for the placeholder: the words show once.
        QCOMPARE(countNear(form.image(), form.textBand(), placeholderColor), 0);

        // Leaving the empty field brings the placeholder back down.
        form.other->setFocus();
        QTRY_VERIFY(!form.field->isEditing());
        QVERIFY(!form.field->isTitleVisible());
        // Retried until neither title colour remains, so any animation has finished before the
        // placeholder is checked.
        QTRY_COMPARE(form.titlePixels(titleColor) + form.titlePixels(selectedTitleColor), 0);
        QVERIFY(countNear(form.image(), form.textBand(), placeholderColor) > 0);
        QCOMPARE(form.lineRows(lineColor), 1);
    }

    void textKeepsTheTitleUpAfterEditing()
    {
        Form form;
        QVERIFY(form.active());
        form.field->setFocus();
        QTRY_VERIFY(form.field->isEditing());
        // Text is left in the field, so after leaving it the title stays up, now in the unselected
        // colour with a one-row line.
        QTest::keyClicks(form.field, QStringLiteral("Amal"));
        form.other->setFocus();
        QTRY_VERIFY(!form.field->isEditing());
        QVERIFY(form.field->isTitleVisible());
        QCOMPARE(form.field->currentTitleColor(), titleColor);
        QTRY_VERIFY(form.titlePixels(titleColor) > 0);
        QCOMPARE(form.titlePixels(selectedTitleColor), 0);
        QCOMPARE(form.lineRows(lineColor), 1);
    }

    void textSetFromCodeRaisesTheTitleAtOnce()
    {
        Form form;
        form.field->setText(QStringLiteral("Amal"));
        QVERIFY(form.field->isTitleVisible());
        QVERIFY(form.titlePixels(titleColor) > 0);  // no animation to wait for
        // Clearing the text from code drops the title just as directly.
        form.field->setText(QString());
        QVERIFY(!form.field->isTitleVisible());
        QCOMPARE(form.titlePixels(titleColor), 0);
        QVERIFY(countNear(form.image(), form.textBand(), placeholderColor) > 0);
    }

    void aLongTextShowsItsStartWhenNotEditing()
    {
        Form form;
        QVERIFY(form.active());
        const QString address = QStringLiteral("a.very.long.address.for.a.narrow.field@example.com");
        form.field->setText(address);
        // Text set from code leaves the cursor at the start, so a text wider than the field shows
        // its beginning.
        QCOMPARE(form.field->cursorPosition(), 0);

        form.field->setFocus();
        QTRY_VERIFY(form.field->isEditing());
        // Moves the cursor to the end without selecting, so the typed characters are appended.
        form.field->end(false);
        QTest::keyClicks(form.field, QStringLiteral(".om"));
        QCOMPARE(form.field->cursorPosition(), address.size() + 3);  // typing is untouched
        form.other->setFocus();
        QTRY_VERIFY(!form.field->isEditing());
        // Once editing ends, the cursor goes back to the start, so the beginning of the text shows
        // again.
        QCOMPARE(form.field->cursorPosition(), 0);
    }

    void disabledIsReadOnlyNotFaded()
    {
        Form form;
        QVERIFY(form.active());
        const QColor text(90, 90, 90);
        form.field->setTextColor(text);
        form.field->setText(QStringLiteral("Amal"));
        form.field->setEnabled(false);

        // Neither a tap nor a request from code starts editing.
        QTest::mouseClick(form.field, Qt::LeftButton);
        // A disabled field refuses to become first responder, and neither the click nor the typed
        // key reaches it.
        QVERIFY(!form.field->becomeFirstResponder());
        QVERIFY(!form.field->hasFocus());
        QVERIFY(!form.field->isEditing());
        QTest::keyClicks(form.field, QStringLiteral("x"));
        QCOMPARE(form.field->text(), QStringLiteral("Amal"));

        // The title stays in the unselected look with a one-row line, because disabling never
        // counts as editing.
        QVERIFY(form.field->isTitleVisible());
        QVERIFY(!form.field->isShowingSelectedLook());
        QVERIFY(form.titlePixels(titleColor) > 0);
        QCOMPARE(form.lineRows(lineColor), 1);
        // The text keeps its colour rather than the platform's faded one.
        QCOMPARE(form.field->palette().color(QPalette::Disabled, QPalette::Text), text);
        // The text colour set before disabling is still found in the painted text band.
        QVERIFY(countNear(form.image(), form.textBand(), text) > 0);
    }

    void delegateHooksStillWork()
    {
        Form form;
        QVERIFY(form.active());
        Recorder recorder;
        form.field->setDelegate(&recorder);
        QTest::mouseClick(form.field, Qt::LeftButton);
        // The click starts editing, which the delegate hears exactly once.
        QTRY_COMPARE(recorder.began, 1);
        QTest::keyClicks(form.field, QStringLiteral("a1b"));
        // The delegate's refusal of the digit keeps "1" out of the text.
        QCOMPARE(form.field->text(), QStringLiteral("ab"));
        form.other->setFocus();
        QTRY_COMPARE(recorder.ended, 1);
    }

    void secureEntryMasksAndFloats()
    {
        Form form;
        form.field->setSecureTextEntry(true);
        form.field->setText(QStringLiteral("Secret#1"));
        QVERIFY(form.field->isTitleVisible());
        // Masking changes every shown character but keeps the count the same, one per character of
        // the text.
        QVERIFY(form.field->displayText() != form.field->text());
        QCOMPARE(form.field->displayText().size(), form.field->text().size());
    }

    void sideViewsStayBesideTheTextBelowTheTitle()
    {
        Form form;
        auto *badge = new QWidget;
        badge->setFixedSize(60, 20);
        form.field->setRightView(badge);
        form.field->setRightViewMode(UITextField::ViewMode::Always);
        form.field->setText(QStringLiteral("someone@example.com"));
        QTRY_VERIFY(badge->isVisible());
        const QRect band = form.field->contentsRect();
        // The side view sits inside the contents rect, so it stays below the title margin and
        // flush with the right edge.
        QVERIFY2(badge->geometry().top() >= band.top(), "the side view covers the title");
        QVERIFY(badge->geometry().bottom() <= band.bottom());
        QCOMPARE(badge->geometry().right(), band.right());
        // The field must grow tall enough to hold the title margin plus the badge's fixed height
        // of 20.
        QVERIFY(form.field->height() >= form.field->contentsMargins().top() + 20);
    }

    void titleFallsBackToThePlaceholder()
    {
        Form form;
        // With the title cleared, the placeholder words are drawn as the title, in the title
        // colour, and they also serve as the accessible name.
        form.field->setTitle(QString());
        form.field->setText(QStringLiteral("x"));
        QVERIFY(form.titlePixels(titleColor) > 0);
        QCOMPARE(form.field->accessibleName(), QStringLiteral("First name"));
    }
};

// QTEST_MAIN makes a QApplication, which these widget tests need in order to show windows and grab
// them.
QTEST_MAIN(tst_FloatingLabelTextField)
#include "tst_FloatingLabelTextField.moc"
