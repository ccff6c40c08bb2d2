#pragma once

#include "core/models/moment.h"
#include "core/widgets/presentation.h"
#include "shared/widgets/placeholder_page.h"

namespace nimbrel {

// One post with its comments. Shows an empty page until the screen itself is built; keeps the
// values it was opened with.
class MomentDetailPage : public PlaceholderPage {
    Q_OBJECT
public:
    MomentDetailPage(const Moment &moment, bool focusComment, Presentation presentation,
                     QWidget *parent = nullptr)
        : PlaceholderPage(QStringLiteral("momentDetailPage"), parent)
        , m_moment(moment)
        , m_focusComment(focusComment)
        , m_presentation(presentation)
    {
    }

    const Moment &moment() const { return m_moment; }
    bool focusComment() const { return m_focusComment; }
    Presentation presentation() const { return m_presentation; }

private:
    Moment m_moment;
    bool m_focusComment;
    Presentation m_presentation;
};

} // namespace nimbrel
