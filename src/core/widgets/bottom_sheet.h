#pragma once

// A modal bottom sheet: the content slides up from the bottom edge over a dimmed window, in the
// theme's sheet shape (rounded top corners), and a click on the dimmed part closes it:
//
//   auto *rows = new OptionRows;                        // closes with ModalRoute::of(this)->close(x)
//   const QVariant picked = co_await showModalBottomSheet(this, rows);
//
// Content that draws its own sheet asks for a transparent background.

#include "core/widgets/modal_route.h"

#include <QColor>

#include <optional>

namespace nimbrel {

struct BottomSheetOptions {
    // Instead of the theme's sheet background (Qt::transparent: the content draws its own).
    std::optional<QColor> background;
    // Instead of the theme's top corner radius.
    std::optional<double> topRadius;
    // The sheet may take the window's full height; otherwise at most 9/16 of it.
    bool scrollControlled = false;
    bool dismissible = true;
    // The widest a sheet gets on a wide window.
    int maxWidth = 640;
};

// The sheet's frame around the content: background and rounded top corners.
class BottomSheetFrame : public QWidget {
    Q_OBJECT
public:
    BottomSheetFrame(QWidget *content, const BottomSheetOptions &options, QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_content;
    std::optional<QColor> m_background;
    std::optional<double> m_radius;
};

ModalRoute *pushModalBottomSheet(QWidget *context, QWidget *content, const BottomSheetOptions &options = {});
QCoro::Task<QVariant> showModalBottomSheet(QWidget *context, QWidget *content,
                                           BottomSheetOptions options = {});

} // namespace nimbrel
