#pragma once

#include <QWidget>

#include <functional>

namespace nimbrel {

enum class BrowserOption;

// The in-app browser's more-options sheet: the page's title and address (when it has a title), the
// rows Back and Forward (when the page has history that way), Refresh, Copy link, Share and Open in
// browser, and Cancel. A row closes the sheet and hands its option to `onOption`.
class BrowserOptionsSheet : public QWidget {
    Q_OBJECT
public:
    struct Model {
        QString title;
        QString url;
        bool canGoBack = false;
        bool canGoForward = false;
    };

    BrowserOptionsSheet(const Model &model, std::function<void(BrowserOption)> onOption,
                        QWidget *parent = nullptr);

    // The object names of the rows shown, in order.
    QStringList rowNames() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void choose(BrowserOption option);

    std::function<void(BrowserOption)> m_onOption;
    QStringList m_rows;
};

} // namespace nimbrel
