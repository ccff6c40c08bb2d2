#pragma once

// The composer's two sheets: choosing topics (a typed one or a hot one) and choosing who sees the
// moment. Each is the content of a modal bottom sheet and closes its route itself.

#include "core/models/moment.h"
#include "features/moments/models/topic.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include <functional>

class QLineEdit;

namespace nimbrel {

class PublishTopicSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr double kHeightFactor = 0.6; // of the window

    // `addHot` and `addCustom` answer whether the sheet closes.
    PublishTopicSheet(QList<Topic> hotTopics, QStringList chosen, bool dark, int windowHeight,
                      std::function<bool(const QString &)> addHot,
                      std::function<bool(const QString &)> addCustom, QWidget *parent = nullptr);

    QLineEdit *input() const { return m_input; }
    QAbstractButton *addButton() const { return m_add; }
    QAbstractButton *closeButton() const { return m_close; }
    QList<QAbstractButton *> chips() const { return m_chips; }

private:
    void submitCustom(const QString &text);
    void closeSheet();

    std::function<bool(const QString &)> m_addHot;
    std::function<bool(const QString &)> m_addCustom;
    QLineEdit *m_input = nullptr;
    QAbstractButton *m_add = nullptr;
    QAbstractButton *m_close = nullptr;
    QList<QAbstractButton *> m_chips;
};

// The chip's text of a hot topic: "#name", then "🔥" when hot, then the post count when above 0.
QString hotTopicChipText(const Topic &topic);

class PublishAudienceSheet : public QWidget {
    Q_OBJECT
public:
    // Closes with the chosen visibility's code (1 to 4).
    PublishAudienceSheet(MomentVisibility current, bool dark, QWidget *parent = nullptr);

    QList<QAbstractButton *> rows() const { return m_rows; }

private:
    QList<QAbstractButton *> m_rows;
};

} // namespace nimbrel
