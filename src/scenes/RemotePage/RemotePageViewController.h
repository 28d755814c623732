#pragma once

#include <optional>

#include <QPointer>

#include "network/RemoteStaticPage.h"
#include "platform/ui/UIViewController.h"
#include "platform/webview/UIWebView.h"

class LeftMenuProtocol;

// Shows one static page of the server (support, about, privacy policy) in a
// web view, with the loader over the page while it loads (the navigation bar
// and the window's keys stay in use) and an error page when the load fails
// or times out, or the page's renderer ends, its text announced to a screen
// reader. The creator sets webType (and, from the side menu, the delegate)
// before the screen is shown. The page is
// loaded when the screen first comes on screen, and again when it comes back
// without it (the error page instead, or a load it was left in the middle
// of, its own or a link's: leaving stops a load at once).
class RemotePageViewController : public UIViewController, public UIWebViewDelegate
{
    Q_OBJECT
public:
    static constexpr double kTimeoutSeconds = 10.0;

    explicit RemotePageViewController(QWidget *parent = nullptr);
    ~RemotePageViewController() override;

    // Not owned; forgotten when the adopter is destroyed.
    [[nodiscard]] LeftMenuProtocol *delegate() const;
    void setDelegate(LeftMenuProtocol *delegate);
    [[nodiscard]] std::optional<RemoteStaticPage> webType() const { return m_webType; }
    void setWebType(std::optional<RemoteStaticPage> webType) { m_webType = webType; }
    [[nodiscard]] UIWebView *aboutWebView() const { return m_aboutWebView; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    // Chosen again from the side menu while it shows its error page: loads
    // the page again, as a person tries again. A page shown whole, or on
    // its way, stays as it is.
    void viewChosenAgain() override;
    void loadWebView();
    void closePresentedView();
    void backButtonPressed();
    // Shows the error page with errorString (escaped) and hides the loader.
    void failedToLoadWebPage(const QString &errorString);

    // The error page's HTML for errorString, its document named by the
    // localised "An error occured".
    [[nodiscard]] static QString errorPageHtml(const QString &errorString);
    // What the error page says, as shown and as announced.
    [[nodiscard]] static QString errorText(const QString &errorString);

    void webViewDidStartLoad(UIWebView *webView) override;
    void webViewDidFinishLoad(UIWebView *webView) override;
    void webViewDidFailLoadWithError(UIWebView *webView, const QString &localizedDescription) override;

    // Whether this page holds the shared loader now.
    [[nodiscard]] bool holdsLoader() const { return m_holdsLoader; }

private:
    void holdLoader();
    void releaseLoader();
    // A load of the page or of the error page is under way.
    [[nodiscard]] bool isLoadingPage() const;

    LeftMenuProtocol *m_delegate = nullptr;
    QPointer<QObject> m_delegateObject;
    std::optional<RemoteStaticPage> m_webType;
    QPointer<UIWebView> m_aboutWebView;
    bool m_loadPending = false;
    bool m_holdsLoader = false;
    // The page (not the error page) is shown whole.
    bool m_pageShown = false;
    // The last load asked for is the error page's.
    bool m_showsErrorPage = false;
};
