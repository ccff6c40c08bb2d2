#pragma once

#include <QWidget>

class QLabel;
class QMovie;

namespace nimbrel {

class PageGradientBackground;

// What the content area shows when it has nothing to show: a small animation and two lines that
// fit the active rail entry.
class DesktopEmptyState : public QWidget {
    Q_OBJECT
public:
    // The texts follow `navIndex`: Chats, Contacts, Moments or Me; any other value as Chats.
    explicit DesktopEmptyState(qint64 navIndex, QWidget *parent = nullptr);

    qint64 navIndex() const { return m_navIndex; }
    QString title() const;
    QString subtitle() const;
    // The localisation key of the title or subtitle ("title" or "sub") for a rail index.
    static QString textKey(qint64 navIndex, const QString &part);

private:
    // Run by followThemeAndLanguage().
    void retranslate();
    void applyTheme();
    qint64 m_navIndex;
    PageGradientBackground *m_background = nullptr;
    QLabel *m_picture = nullptr;
    QMovie *m_movie = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
};

} // namespace nimbrel
