#pragma once

#include "kit/GooglePlaceSearchDelegate.h"
#include "kit/UserInputView.h"
#include "platform/ui/UIViewController.h"
#include "scenes/ScheduleLocationSelection/MVLocationMapViewDelegate.h"
#include "scenes/ScheduleLocationSelection/ScheduleLocationSelectionProtocols.h"
#include "scenes/ScheduleLocationSelection/ScheduleLocationSelectionRouter.h"

#include <QGeoCoordinate>
#include <QPointer>

#include <memory>
#include <optional>

class LocationMapView;
class MVButton;
class QLabel;
class UIButton;
class UITextField;

// The first step of scheduling a delivery: a map under a fixed marker. Each
// time the map comes to rest the screen shows the address of the point
// under the marker and has the interactor check that it is served; the
// confirm button follows the check:
//
//   load, map moving, address arrived   off, "Locating..."   (look unchanged
//                                                             after the load)
//   served                              on, selected look, "Confirm Location"
//   not served                          off, disabled look, the reason
//   the check or the address failed     on, outline look, "Check again", the
//                                       failure in words over it; pressed,
//                                       the point's address is asked again
//
// The search button over the address line is named by the address it shows.
// Once the check answers or fails, a screen reader hears the address and the
// answer (or the failure) wherever the keyboard is (the map keeps it as it
// pans), and the map says them again when it is read.
//
// Confirm asks for notes for the driver in a full-window overlay; a note
// hands the point on and opens the date and time-slot screen. The search
// bar and its button open the place search; a picked place moves the map.
// The address line of a picked place's point is the place's name, not the
// nearest road the geocoder finds there: the point is checked as any other
// once the map rests on it, but the line says what the receiver picked,
// for as long as the map rests there (zoomed about it, checked again); the
// address of any other point the map rests on is the geocoder's again.
// Coming back to the screen finds it as it was left.
class ScheduleLocationSelectionViewController : public UIViewController,
                                                public ScheduleLocationSelectionPresenterOutput,
                                                public MVLocationMapViewDelegate,
                                                public UserInputViewDelegate,
                                                public GooglePlaceSearchDelegate
{
    Q_OBJECT
public:
    // What the address line shows when the geocoder named no part of the
    // place, and when the part it named is empty.
    static constexpr const char16_t *noPartsAddress = u"Un name road";
    static constexpr const char16_t *emptyAddress = u"Unnamed road";

    explicit ScheduleLocationSelectionViewController(QWidget *parent = nullptr);
    ~ScheduleLocationSelectionViewController() override;
    Q_DISABLE_COPY_MOVE(ScheduleLocationSelectionViewController)

    void awakeFromNib() override;
    void viewDidLoad() override;

    [[nodiscard]] const std::shared_ptr<ScheduleLocationSelectionViewControllerOutput> &output() const
    {
        return m_output;
    }
    void setOutput(std::shared_ptr<ScheduleLocationSelectionViewControllerOutput> output)
    {
        m_output = std::move(output);
    }
    [[nodiscard]] ScheduleLocationSelectionRouter *router() const { return m_router.get(); }
    void setRouter(std::unique_ptr<ScheduleLocationSelectionRouter> router);

    [[nodiscard]] LocationMapView *locationMapView() const { return m_locationMapView; }
    [[nodiscard]] MVButton *confirmButton() const { return m_confirmButton; }
    [[nodiscard]] QLabel *checkFailedLabel() const { return m_checkFailedLabel; }
    [[nodiscard]] UITextField *locationSearchBar() const { return m_locationSearchBar; }
    [[nodiscard]] QLabel *makerImage() const { return m_makerImage; }
    [[nodiscard]] QWidget *addressDotView() const { return m_addressDotView; }
    [[nodiscard]] UIButton *placeSearchButton() const { return m_placeSearchButton; }
    [[nodiscard]] UserInputView *userInputView() const { return m_userInputView; }
    [[nodiscard]] std::optional<QGeoCoordinate> locationCoordinate() const { return m_locationCoordinate; }

    // The address line of a reverse-geocoded place: its road, else its
    // first address line, else its suburb, else its town, else "Un name road".
    [[nodiscard]] static QString addressLine(const Placemark &address);

    void backButtonPressed();
    void confirmButtonPressed();
    void showCommentsView();
    void placeSearchButtonPressed();
    void setTitleForConfirmButton(const QString &title);

    // ScheduleLocationSelectionPresenterOutput
    void presentServiceResponseOutput(bool isError, const QString &message) override;
    void presentServiceCheckFailure(const QString &message) override;

    // MVLocationMapViewDelegate
    void didUserMovesMap() override;
    void didReceivereverseGeocodeCoordinateInformation(const Placemark &address, const QGeoCoordinate &coordinate,
                                                       double mapZoomLevel) override;
    void didReceivereverseGeocodeCoordinateError(const PlatformError &error) override;

    // UserInputViewDelegate
    void didSelectConfirm(const QString &inputText) override;
    void didSelectCancel() override;

    // GooglePlaceSearchDelegate
    void didSelectPlace(const Place &place) override;
    void didFailToFetchPlace() override;
    void didErrorInPlaceSearch() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildView();
    void configureViewOnLoad();
    void moveCameraToInitialPoint();
    void layoutMapOverlays();
    void showAlert(const QString &message);
    void nameSearchButtonAfterAddress();
    void tellWhereTheMapRests(bool isError, const QString &message);
    // The confirm button checks the point again, with why it could not be
    // checked shown over it; withdrawn as anything else shows.
    void offerCheckAgain(const QString &reason);
    void withdrawCheckAgain();
    void checkAgain();

    std::shared_ptr<ScheduleLocationSelectionViewControllerOutput> m_output;
    std::unique_ptr<ScheduleLocationSelectionRouter> m_router;
    LocationMapView *m_locationMapView = nullptr;
    MVButton *m_confirmButton = nullptr;
    QLabel *m_checkFailedLabel = nullptr;
    bool m_offersCheckAgain = false;
    UITextField *m_locationSearchBar = nullptr;
    QLabel *m_makerImage = nullptr;
    QWidget *m_addressDotView = nullptr;
    UIButton *m_placeSearchButton = nullptr;
    QPointer<UserInputView> m_userInputView;
    std::optional<QGeoCoordinate> m_locationCoordinate;
    // The place picked last, while the map has rested nowhere else since.
    struct PickedPlace
    {
        QGeoCoordinate point; // where the pick put the camera
        QString name;
    };
    std::optional<PickedPlace> m_pickedPlace;
};
