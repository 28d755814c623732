/*
 * Checks the kit's controls by building each widget fresh in its own slot and reading back what it
 * set: button looks and the order a button carries, the mapping from field tags to input kinds
 * with their icons, the text-field helpers for underlines, frames, padding and the password eye,
 * the authorization row, named borders and shadows, and the focus ring round a button reached by
 * Tab. Most visual state is read through ViewLayer::of on the widget rather than from pixels; only
 * the focus-ring test grabs the window image. Tests that send keys first wait for their window to
 * become active, so the keys have somewhere to go.
 */
#include "kit/AppColors.h"
#include "kit/AuthorizationInputView.h"
#include "kit/MVButton.h"
#include "kit/MVUITextField.h"
#include "kit/TextFieldHelpers.h"
#include "kit/UserInputType.h"
#include "kit/ViewBorders.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/FocusRing.h"
#include "platform/ui/UITextField.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"
#include "platform/ui/ViewLayer.h"

#include <QAccessible>
#include <QApplication>
#include <QWindow>
#include <QLabel>
#include <QTest>

class TestControls : public QObject
{
    Q_OBJECT
private slots:
    // setOrder keeps its own copy: changing the local order to T2 afterwards still leaves T1 on
    // the button.
    void newButtonCarriesScheduleAndNoOrder()
    {
        MVButton button;
        QCOMPARE(button.orderButtonType(), OrderButtonType::Schedule);
        QVERIFY(!button.order());
        Orders order;
        order.tracking_number = u"T1"_qs;
        button.setOrder(order);
        order.tracking_number = u"T2"_qs;
        QCOMPARE(button.order()->tracking_number, u"T1"_qs);
        QVERIFY(OrderButtonType::ReSchedule != OrderButtonType::Schedule);
    }

    // Looks change only the layer and the title colour, and the border width carries over from the
    // look before: a new button selected shows width 0, but once deSelected has set 1.0, selecting
    // again keeps 1.0 and paints the border in the background colour.
    void looks()
    {
        MVButton button;
        button.resize(120, 44);
        ViewLayer *layer = ViewLayer::of(&button);

        button.setSelected(); // never had a width: none shows
        QCOMPARE(layer->borderWidth(), 0.0);
        QVERIFY(layer->masksToBounds());
        QCOMPARE(layer->backgroundColor(), AppColors::appThemeSelectedColor());
        QCOMPARE(button.titleColor(), QColor(Qt::white));

        button.deSelected();
        QCOMPARE(layer->borderWidth(), 1.0);
        QCOMPARE(layer->borderColor(), AppColors::appThemeSelectedColor());
        QCOMPARE(layer->backgroundColor(), QColor(Qt::white));
        QCOMPARE(button.titleColor(), AppColors::appThemeColor());

        button.setSelected(); // keeps the width of the outline look
        QCOMPARE(layer->borderWidth(), 1.0);
        QCOMPARE(layer->borderColor(), layer->backgroundColor());

        button.disabled();
        QCOMPARE(layer->borderColor(), AppColors::appThemeDisabledColor());
        // The disabled look keeps a translucent background near 0.7 alpha, compared with a
        // tolerance because alphaF is a float.
        QVERIFY(std::abs(layer->backgroundColor().alphaF() - 0.7) < 0.01);
        button.disabledTheme();
        QCOMPARE(layer->backgroundColor(), AppColors::appThemeDisabledColor());
        QCOMPARE(button.titleColor(), QColor(Qt::white));
        QVERIFY(button.isEnabled()); // looks never enable or disable

        // The radius, 22, is half of the 44-point height at the time of the call; resizing to 50
        // leaves it at 22, so it does not follow later sizes.
        button.setCornerRadius();
        QCOMPARE(layer->cornerRadius(), 22.0);
        button.resize(120, 50);
        QCOMPARE(layer->cornerRadius(), 22.0);
    }

    // Tags 2000 to 2004 map in order onto the five kinds; every other tag, whether 0, 1999, 2005
    // or negative, falls back to FIRSTNAME.
    void fieldKindsByTag_data()
    {
        QTest::addColumn<int>("tag");
        QTest::addColumn<int>("kind");
        QTest::newRow("2000") << 2000 << int(UserInputType::FIRSTNAME);
        QTest::newRow("2001") << 2001 << int(UserInputType::LASTNAME);
        QTest::newRow("2002") << 2002 << int(UserInputType::EMAIL);
        QTest::newRow("2003") << 2003 << int(UserInputType::PHONE);
        QTest::newRow("2004") << 2004 << int(UserInputType::PASSWORD);
        QTest::newRow("0") << 0 << int(UserInputType::FIRSTNAME);
        QTest::newRow("1999") << 1999 << int(UserInputType::FIRSTNAME);
        QTest::newRow("2005") << 2005 << int(UserInputType::FIRSTNAME);
        QTest::newRow("negative") << -2003 << int(UserInputType::FIRSTNAME);
    }
    void fieldKindsByTag()
    {
        QFETCH(int, tag);
        QFETCH(int, kind);
        const UserInputType type = UserInputType::initFromInt(tag);
        QCOMPARE(int(UserInputType::Value(type)), kind);
        // Only in-range tags come back unchanged: 1999 becomes FIRSTNAME, whose representation is
        // 2000, not 1999.
        if (tag >= 2000 && tag <= 2004)
            QCOMPARE(type.intRepresentation(), tag);
    }

    // First and last name share one selected icon; the last check makes sure an icon name actually
    // loads an image instead of only matching a string.
    void fieldKindIconsAndPlaceholders()
    {
        QCOMPARE(UserInputType(UserInputType::LASTNAME).selected(),
                 UserInputType(UserInputType::FIRSTNAME).selected());
        QCOMPARE(UserInputType(UserInputType::PASSWORD).unSelected(), u"ic_sign_up_pass.png"_qs);
        QCOMPARE(UserInputType(UserInputType::PHONE).selected(), u"ic_sign_up_phone_sel.png"_qs);
        QCOMPARE(UserInputType(UserInputType::EMAIL).placeholder(), u"E-mail"_qs);
        QVERIFY(!UIImage::named(UserInputType(UserInputType::EMAIL).selected()).isNull());
    }

    // The field is shown so that each resize runs a layout pass; three passes must still leave a
    // single underline, not one per pass. Its top of 46 is the final height of 48 less the 2.0
    // line width, and its width follows the final 220.
    void underlineIsOneLayerAlongTheBottom()
    {
        MVUITextField field;
        field.show(); // lines are drawn by layout passes of a shown field
        field.resize(200, 40);
        field.resize(220, 40);
        field.resize(220, 48);
        ViewLayer *layer = ViewLayer::of(&field);
        QCOMPARE(layer->sublayers().size(), 1);
        const LayerItem &line = layer->sublayers().first();
        QCOMPARE(line.frame, QRectF(0, 46, 220, 48));
        QCOMPARE(line.borderWidth, 2.0);
        QCOMPARE(line.borderColor, AppColors::appThemeColor());
        QVERIFY(layer->masksToBounds());
    }

    // Calling addLayer again replaces the border instead of stacking it: true gives 1.5 in the
    // theme colour, false 1.0 in light gray.
    void framedFieldLayer()
    {
        UITextField field;
        TextFieldHelpers::addLayer(&field, true);
        QCOMPARE(ViewLayer::of(&field)->borderWidth(), 1.5);
        QCOMPARE(ViewLayer::of(&field)->borderColor(), AppColors::appThemeColor());
        TextFieldHelpers::addLayer(&field, false);
        QCOMPARE(ViewLayer::of(&field)->borderWidth(), 1.0);
        QCOMPARE(ViewLayer::of(&field)->borderColor(), AppColors::lightGray());
        QCOMPARE(ViewLayer::of(&field)->cornerRadius(), 3.0);
    }

    // The caller owns the returned left view, a 30 by 24 container with a 16 by 16 image at its
    // top-left. The padding helpers set a view as wide as the given points and as tall as the
    // field, here 40.
    void leftImageViewAndPadding()
    {
        std::unique_ptr<QWidget> view(TextFieldHelpers::getLeftImageView(u"ic_sign_up_name.png"_qs));
        QCOMPARE(view->size(), QSize(30, 24));
        auto *image = view->findChild<QLabel *>();
        QVERIFY(image);
        QCOMPARE(image->geometry(), QRect(0, 0, 16, 16));

        UITextField field;
        field.resize(200, 40);
        TextFieldHelpers::setLeftPaddingPoints(&field, 10);
        QCOMPARE(field.leftView()->size(), QSize(10, 40));
        QCOMPARE(field.leftViewMode(), UITextField::ViewMode::Always);
        TextFieldHelpers::setRightPaddingPoints(&field, 6);
        QCOMPARE(field.rightView()->size(), QSize(6, 40));
    }

    // The eye shows no text, so its accessible name says what pressing it will do: "Show password"
    // while the text is hidden, "Hide password" after one press has turned secure entry off.
    void eyeButtonIsNamedByWhatItDoes()
    {
        UITextField password;
        password.setSecureTextEntry(true);
        auto *eye = new UIButton;
        std::unique_ptr<QWidget> container(TextFieldHelpers::getRightView(eye, false));
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(eye);
        QVERIFY(eye->text().isEmpty());
        QCOMPARE(accessible->text(QAccessible::Name), u"Show password"_qs);

        TextFieldHelpers::eyeButtonPressed(eye, eye, &password);
        QVERIFY(!password.isSecureTextEntry());
        QCOMPARE(accessible->text(QAccessible::Name), u"Hide password"_qs);
        TextFieldHelpers::eyeButtonPressed(eye, eye, &password);
        QVERIFY(password.isSecureTextEntry());
        QCOMPARE(accessible->text(QAccessible::Name), u"Show password"_qs);
    }

    // The eye comes after its field in the Tab order; Space on it shows the
    // password, and the keyboard stays on it.
    void eyeButtonIsReachedByTab()
    {
        UIWindow window;
        auto *screen = new UIViewController;
        auto *password = new UITextField(screen);
        password->setSecureTextEntry(true);
        password->setGeometry(20, 100, 300, 44);
        auto *eye = new UIButton;
        password->setRightView(TextFieldHelpers::getRightView(eye, false));
        password->setRightViewMode(UITextField::ViewMode::Always);
        // The helper is wired to clicked, so Space on the focused button reaches it through the
        // button's own click.
        QObject::connect(eye, &QPushButton::clicked, eye, [eye, password] { TextFieldHelpers::eyeButtonPressed(eye, eye, password); });
        window.setRootViewController(screen);
        window.makeKeyAndVisible();
        // Keys go to the window handle, so the window must be active before any Tab is sent.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTest::keyClick(window.windowHandle(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), password);
        QTest::keyClick(window.windowHandle(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), eye);
        QTest::keyClick(window.windowHandle(), Qt::Key_Space);
        QVERIFY(!password->isSecureTextEntry());
        QCOMPARE(QApplication::focusWidget(), eye);
    }

    // The default row builds its text field with an always-visible left view and black text; the
    // frame constructor builds none, so inputTextField is null there.
    void authorizationRow()
    {
        AuthorizationInputView row;
        QVERIFY(row.inputTextField());
        QCOMPARE(row.inputTextField()->objectName(), u"inputTextField"_qs);
        QCOMPARE(row.inputTextField()->leftViewMode(), UITextField::ViewMode::Always);
        QCOMPARE(row.inputTextField()->palette().color(QPalette::Text), QColor(Qt::black));
        AuthorizationInputView framed(QRect(0, 0, 100, 40));
        QVERIFY(!framed.inputTextField());
    }

    // fromRawValue matches only the exact raw name, case included. Removing a border that was
    // never added is harmless.
    void bordersAddedAndRemovedByName()
    {
        QWidget view;
        view.resize(100, 40);
        QCOMPARE(*ViewBorder::fromRawValue(u"borderBottom"_qs), ViewBorder::Bottom);
        QVERIFY(!ViewBorder::fromRawValue(u"borderbottom"_qs));
        QVERIFY(!ViewBorder::fromRawValue(u"Bottom"_qs));

        ViewBorders::removeBorder(&view, ViewBorder::Bottom); // nothing there
        ViewBorders::addBorder(&view, ViewBorder::Bottom, Qt::red, 3);
        ViewBorders::addBorder(&view, ViewBorder::Bottom, Qt::blue, 3);
        ViewLayer *layer = ViewLayer::of(&view);
        QCOMPARE(layer->sublayers().size(), 2);
        // A bottom border of thickness 3 on a 40-high view starts at 40 - 3 = 37 and spans the
        // full width of 100.
        QCOMPARE(layer->sublayers().first().frame, QRectF(0, 37, 100, 3));
        QCOMPARE(layer->sublayers().first().name, u"borderBottom"_qs);
        ViewBorders::removeBorder(&view, ViewBorder::Top);
        QCOMPARE(layer->sublayers().size(), 2);
        // Only one of the two bottom borders goes, and the red one stays, so the later, blue one
        // is the one removed.
        ViewBorders::removeBorder(&view, ViewBorder::Bottom);
        QCOMPARE(layer->sublayers().size(), 1);
        QCOMPARE(layer->sublayers().first().backgroundColor, QColor(Qt::red));

        QWidget wide;
        wide.resize(320, 200);
        ViewBorders::addBorder(&wide, ViewBorder::Right, Qt::gray, 1);
        // A right border of width 1 on a 320-wide view sits at 320 - 1 = 319 and runs the full
        // height of 200.
        QCOMPARE(ViewLayer::of(&wide)->sublayers().first().frame, QRectF(319, 0, 1, 200));
    }

    // The shadow path exists only once the view has bounds and is shown, and it follows later
    // resizes, from 120 by 40 to 200 by 50. Removing it sets opacity and offset back to zero.
    void shadowSetAndRemoved()
    {
        QWidget view;
        ViewBorders::setCustomShadow(&view);
        ViewLayer *layer = ViewLayer::of(&view);
        QCOMPARE(layer->shadowOpacity(), 1.0);
        QCOMPARE(layer->shadowOffset(), QPointF(0, 1));
        // Cast from the view's bounds, not rendered offscreen by an effect.
        QVERIFY(!view.graphicsEffect());
        view.resize(120, 40);
        view.show();
        QVERIFY(layer->shadowPath());
        QCOMPARE(layer->shadowPath()->boundingRect(), QRectF(0, 0, 120, 40));
        view.resize(200, 50);
        QCOMPARE(layer->shadowPath()->boundingRect(), QRectF(0, 0, 200, 50));
        ViewBorders::removeCustomShadow(&view);
        QCOMPARE(layer->shadowOpacity(), 0.0);
        QCOMPARE(layer->shadowOffset(), QPointF(0, 0));
        QVERIFY(!view.graphicsEffect());
    }

    // Four looks on a white window, then the two non-disabled looks on the theme colour, where a
    // ring in that colour would otherwise blend in.
    void focusRingShowsOnEveryLook_data()
    {
        QTest::addColumn<QString>("look");
        QTest::addColumn<QColor>("background");
        QTest::newRow("selected") << u"selected"_qs << QColor(Qt::white);
        QTest::newRow("outline") << u"deSelected"_qs << QColor(Qt::white);
        QTest::newRow("disabled-look") << u"disabled"_qs << QColor(Qt::white);
        QTest::newRow("disabled-theme-look") << u"disabledTheme"_qs << QColor(Qt::white);
        QTest::newRow("selected-on-the-theme") << u"selected"_qs << AppColors::appThemeColor();
        QTest::newRow("outline-on-the-theme") << u"deSelected"_qs << AppColors::appThemeColor();
    }

    // Reached with Tab, a themed button shows the focus ring round it,
    // whatever its look and whatever it lies on.
    void focusRingShowsOnEveryLook()
    {
        QFETCH(QString, look);
        QFETCH(QColor, background);
        UIWindow window;
        auto *screen = new UIViewController;
        QPalette palette = screen->palette();
        palette.setColor(QPalette::Window, background);
        screen->setPalette(palette);
        auto *button = new MVButton(screen);
        button->setTitle(u"Confirm"_qs);
        button->setGeometry(40, 100, 240, 44);
        button->setCornerRadius();
        // Any look string not matched above falls through to disabledTheme.
        if (look == u"selected")
            button->setSelected();
        else if (look == u"deSelected")
            button->deSelected();
        else if (look == u"disabled")
            button->disabled();
        else
            button->disabledTheme();
        window.setRootViewController(screen);
        window.makeKeyAndVisible();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTest::keyClick(window.windowHandle(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), button);
        // The ring belongs to the window and must be targeting the focused button, not only drawn
        // somewhere.
        QCOMPARE(window.focusRing()->target(), button);

        // Across the ring, on all four sides, one of its two lines stands out
        // from what it lies on.
        const QImage shot = window.grab().toImage();
        const QRect ring = window.focusRing()->ringRect();
        // Starting on a ring edge, this steps inward for FocusRing::thickness pixels and returns
        // the largest lightness difference from the background. On white, lightness 255, a pixel
        // of lightness 150 gives 105 and passes the threshold of 100.
        const auto contrast = [&](QPoint at, QPoint inward) {
            int most = 0;
            for (int i = 0; i < FocusRing::thickness; ++i, at += inward)
                most = std::max(most, std::abs(shot.pixelColor(at).lightness() - background.lightness()));
            return most;
        };
        // Each side is sampled at its midpoint. Bottom and right step by -1 because QRect's
        // bottom() and right() are the last pixels inside the rectangle, so moving inward means
        // moving back.
        const QList<std::pair<QPoint, QPoint>> sides = {{QPoint(ring.center().x(), ring.top()), QPoint(0, 1)},
                                                        {QPoint(ring.center().x(), ring.bottom()), QPoint(0, -1)},
                                                        {QPoint(ring.left(), ring.center().y()), QPoint(1, 0)},
                                                        {QPoint(ring.right(), ring.center().y()), QPoint(-1, 0)}};
        for (const auto &[at, inward] : sides)
            QVERIFY2(contrast(at, inward) > 100,
                     qPrintable(u"ring at %1,%2 stands out by %3"_qs.arg(at.x()).arg(at.y()).arg(contrast(at, inward))));
    }
};

// QTEST_MAIN creates the QApplication that the widgets, focus handling and window grabs need.
QTEST_MAIN(TestControls)
#include "tst_Controls.moc"
