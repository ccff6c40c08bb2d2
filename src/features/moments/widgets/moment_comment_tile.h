#pragma once

// One comment of a moment's page: the commenter's avatar, name and time, the text, and an inert
// heart (with the comment's likes) and "reply". The avatar and the name hand the commenter to the
// page, which opens the profile.

#include "features/moments/models/comment.h"

#include <QWidget>

class QLabel;

namespace nimbrel {

class MomentCommentTile : public QWidget {
    Q_OBJECT
public:
    explicit MomentCommentTile(const Comment &comment, QWidget *parent = nullptr);

    const Comment &comment() const { return m_comment; }

Q_SIGNALS:
    void profileRequested(const QString &userId);

private:
    Comment m_comment;
};

} // namespace nimbrel
