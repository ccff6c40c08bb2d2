#pragma once

// Web links open inside the application, in a sheet that slides up over the window with the page,
// a header (close, the page's domain with a lock on secure pages, more options) and a thin progress
// line. Dragging the header down far or fast enough closes it, as does Escape or the close button.
//
//   co_await InAppBrowser::open(this, url);           // until the user closes it
//   co_await InAppBrowser::open(this, url, title);

#include "core/utils/clock.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <QCoroTask>

#include <optional>

namespace nimbrel {

class AnimationController;
class ModalRoute;
class WebView;
class BrowserAddressPill;
class BrowserProgressLine;

enum class BrowserOption { Back, Forward, Refresh, CopyLink, Share, OpenInBrowser };

class InAppBrowser : public QWidget {
    Q_OBJECT
public:
    // Release beyond this drag distance, or faster than this downwards, closes the sheet.
    static constexpr double kCloseDistance = 150;
    static constexpr double kCloseVelocity = 500; // px/s
    static constexpr double kMaxDragOffset = 400;

    // Opens `url` ("https://" put in front when it has no web scheme) over `context`'s window and
    // completes when the browser has been closed (at once when there is no window overlay).
    static QCoro::Task<> open(QWidget *context, QString url, std::optional<QString> title = std::nullopt);
    // The same, without waiting: the route the browser is shown in.
    static ModalRoute *push(QWidget *context, QString url, std::optional<QString> title = std::nullopt);

    InAppBrowser(const QString &url, const std::optional<QString> &title, QWidget *parent = nullptr);
    ~InAppBrowser() override;

    // The domain shown in the address pill: the host without a leading "www.", or the address itself
    // when it has no host.
    static QString domainOf(const QString &url);
    // The dimming behind the sheet and the sheet's scale at a drag offset.
    static double backgroundOpacity(double dragOffset);
    static double sheetScale(double dragOffset);

    bool isLoading() const { return m_loading; }
    double progress() const { return m_progress; }
    QString currentUrl() const { return m_currentUrl; }
    QString pageTitle() const { return m_pageTitle; }
    bool isSecure() const { return m_secure; }
    bool canGoBack() const { return m_canGoBack; }
    bool canGoForward() const { return m_canGoForward; }
    double dragOffset() const { return m_dragOffset; }
    bool isDragging() const { return m_dragging; }
    WebView *webView() const { return m_webView; }
    QWidget *sheet() const { return m_sheet; }

    // The vertical drag on the header (the header's mouse handling drives these).
    void dragStart();
    void dragUpdate(double dy);
    void dragEnd(double downwardVelocity);

    // Closes the browser's route.
    void closeBrowser();
    // Asks the page for its history, then shows the more-options sheet.
    QCoro::Task<> showMoreOptions();
    // What a row of the more-options sheet does.
    void runOption(BrowserOption option);

Q_SIGNALS:
    void stateChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    class Header;

    void initWebView();
    void updateNavigationState();
    void placeSheet();
    void changed();

    QString m_url;
    QString m_currentUrl;
    QString m_pageTitle;
    bool m_loading = true;
    double m_progress = 0;
    bool m_secure = false;
    bool m_canGoBack = false;
    bool m_canGoForward = false;
    double m_dragOffset = 0;
    bool m_dragging = false;

    // The offset and scale the sheet is drawn at, following m_dragOffset (animated unless dragging).
    double m_shownOffset = 0;
    double m_animFrom = 0;
    AnimationController *m_settle;

    QWidget *m_sheet;
    Header *m_header;
    BrowserAddressPill *m_pill;
    BrowserProgressLine *m_progressLine;
    WebView *m_webView = nullptr;
};

} // namespace nimbrel
