#pragma once

// The profile colours: the gradient behind the user's profile header and the colour of their name,
// from the avatar palette's tables, with a live preview. Nothing is sent until "save", which stores
// the choice as the user's "nickname_color" ("bg:3,name:10"), reloads the user and closes the page.

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include "core/services/api/auth_service.h"
#include "core/state/watch.h"

#include <QList>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QLabel;
class QPushButton;

namespace nimbrel {

class ColorSwatch;
class PersonalizationPreview;
class ProfileTitleBar;
class ProgressSpinner;

class PersonalizationPage : public QWidget {
    Q_OBJECT
public:
    explicit PersonalizationPage(QWidget *parent = nullptr);
    ~PersonalizationPage() override;

    int selectedBackground() const { return m_background; }
    int selectedName() const { return m_name; }
    bool isSaving() const { return m_saving; }
    void selectBackground(int index);
    void selectName(int index);

    QPushButton *saveButton() const { return m_save; }
    QList<QAbstractButton *> backgroundSwatches() const;
    QList<QAbstractButton *> nameSwatches() const;
    PersonalizationPreview *preview() const { return m_preview; }

    QCoro::Task<> save();

Q_SIGNALS:
    void saveFinished(bool saved);

private:
    void rebuild();
    void retranslateAndRestyle();

    std::optional<Watch<AuthService>> m_auth;
    ProfileTitleBar *m_bar;
    PersonalizationPreview *m_preview;
    QList<QLabel *> m_texts; // object name = key
    QList<ColorSwatch *> m_backgrounds;
    QList<ColorSwatch *> m_names;
    QPushButton *m_save;
    ProgressSpinner *m_spinner;
    int m_background = 0;
    int m_name = 0;
    bool m_saving = false;
};

// The preview header: the chosen gradient with the pattern, the avatar and the coloured name.
class PersonalizationPreview : public QWidget {
    Q_OBJECT
public:
    explicit PersonalizationPreview(QWidget *parent = nullptr);
    void setPreview(const QString &name, const QString &avatar, int background, int nameColor);
    const QString &name() const { return m_name; }
    QColor nameColor() const { return m_nameColor; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    class AvatarTile;
    AvatarTile *m_avatar;
    QWidget *m_pattern;
    QString m_name;
    QColor m_nameColor;
    int m_background = 0;
};

} // namespace nimbrel
