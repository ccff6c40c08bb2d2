/*
 * Builds one comment as a row, the avatar on the left and a column of name with time, text and
 * actions on the right. All of it happens in the constructor, from the comment passed in, and the
 * tile keeps its own copy for later clicks. The only thing that flows back out is
 * profileRequested, emitted with the commenter's id; the tile does no navigation itself. There is
 * no setter, so a changed comment is shown by building a new tile.
 */
#include "features/moments/widgets/moment_comment_tile.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_theme.h"
#include "core/theme/text_style.h"
#include "features/moments/models/moment_json.h"
#include "features/moments/widgets/moment_card.h"
#include "features/moments/widgets/moment_click_area.h"
#include "features/moments/widgets/moment_glyphs.h"
#include "shared/widgets/animated_emoji_text.h"
#include "shared/widgets/avatar_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace nimbrel {

namespace {

constexpr int kMomentCommentTileAvatar = 36;
constexpr int kMomentCommentTileNameFontPx = 14;
constexpr int kMomentCommentTileTimeFontPx = 12;
constexpr int kMomentCommentTileTextFontPx = 15;
constexpr double kMomentCommentTileTextLineHeight = 1.4;
constexpr int kReplyFontPx = 12;

} // namespace

MomentCommentTile::MomentCommentTile(const Comment &comment, QWidget *parent)
    : QWidget(parent)
    , m_comment(comment)
{
    // Only the tile's name carries the comment id; the names of its children repeat from tile to
    // tile, so a lookup by child name has to start at one tile.
    setObjectName(u"momentCommentTile_%1"_s.arg(comment.id));
    // The colours of the name, time and reply labels are read from the theme once, here, and
    // written into their style sheets.
    const AppTheme &theme = AppTheme::current();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 6);
    row->setSpacing(10);

    auto *avatarArea = new MomentClickArea;
    avatarArea->setObjectName(u"momentCommentAvatar"_s);
    avatarArea->setCursor(Qt::PointingHandCursor);
    auto *avatarBox = new QVBoxLayout(avatarArea);
    avatarBox->setContentsMargins(0, 0, 0, 0);
    // A comment without a picture passes an empty avatar string; the name and id go along in
    // either case.
    avatarBox->addWidget(new AvatarWidget({.name = comment.userName,
                                           .avatar = comment.userAvatar.value_or(QString()),
                                           .id = comment.userId,
                                           .size = kMomentCommentTileAvatar}));
    avatarBox->addStretch();
    // AlignTop keeps the click area at the avatar's own height. Without it the area would stretch
    // beside a long comment and the blank space below the avatar would open the profile too.
    row->addWidget(avatarArea, 0, Qt::AlignTop);

    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    auto *head = new QHBoxLayout;
    auto *nameArea = new MomentClickArea;
    nameArea->setObjectName(u"momentCommentName"_s);
    nameArea->setCursor(Qt::PointingHandCursor);
    auto *nameBox = new QHBoxLayout(nameArea);
    nameBox->setContentsMargins(0, 0, 0, 0);
    auto *name = new QLabel(comment.userName);
    name->setFont(pixelFont(kMomentCommentTileNameFontPx, QFont::DemiBold));
    name->setStyleSheet(u"color: %1;"_s.arg(theme.textColor.name()));
    nameBox->addWidget(name);
    head->addWidget(nameArea);
    // The stretch takes the free width, so the name's click area ends with the name and the time
    // sits at the right edge.
    head->addStretch();
    auto *time = new QLabel(commentTimeAgo(comment.createdAt));
    time->setFont(pixelFont(kMomentCommentTileTimeFontPx));
    time->setStyleSheet(u"color: %1;"_s.arg(theme.secondaryText.name()));
    head->addWidget(time);
    column->addLayout(head);

    auto *text =
        makeMomentText(comment.content, kMomentCommentTileTextFontPx, kMomentCommentTileTextLineHeight);
    text->setObjectName(u"momentCommentText"_s);
    column->addWidget(text);

    // The heart and "reply" take clicks and do nothing yet.
    auto *actions = new QHBoxLayout;
    actions->setSpacing(4);
    // A count of 3 gives the label "3", while 0 gives no label, so the heart stands alone. The
    // heart is built inactive.
    auto *heart = new MomentActionButton(
        MomentGlyph::Heart, comment.likeCount > 0 ? QString::number(comment.likeCount) : QString(), false);
    heart->setObjectName(u"momentCommentLike"_s);
    auto *reply = new QPushButton(nimbrel::tr(u"reply"_s));
    reply->setObjectName(u"momentCommentReply"_s);
    reply->setFlat(true);
    reply->setCursor(Qt::PointingHandCursor);
    reply->setFont(pixelFont(kReplyFontPx));
    reply->setStyleSheet(
        u"QPushButton { color: %1; border: none; padding: 0 6px; }"_s.arg(theme.secondaryText.name()));
    actions->addWidget(heart);
    actions->addWidget(reply);
    actions->addStretch();
    column->addLayout(actions);
    // Stretch 1 gives the column all the width the avatar leaves: in a 360 px tile with a 36 px
    // avatar, 360 - 2 * 16 - 10 - 36 = 282 px.
    row->addLayout(column, 1);

    // The lambdas read m_comment and not the constructor's reference, which may be gone by the
    // time of a click. With the tile as context, the connections end with it.
    connect(avatarArea, &MomentClickArea::clicked, this,
            [this] { Q_EMIT profileRequested(m_comment.userId); });
    connect(nameArea, &MomentClickArea::clicked, this, [this] { Q_EMIT profileRequested(m_comment.userId); });
}

} // namespace nimbrel
