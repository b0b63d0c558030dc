// What the configurator's two windows share: their frame, their fonts, and drawing the controls
// that FormLayout.h describes with Qt's widgets.
#pragma once

#include <QFont>
#include <QRect>
#include <QWidget>
#include <cstddef>
#include <span>

#include "FormLayout.h"

// A fixed single-line border with the system menu and the close box, no minimise or maximise box.
inline constexpr Qt::WindowFlags kFixedFrame =
    Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
    Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;

// The windows' font: metric-compatible with the 8-point sans serif that the layout was made for.
inline QFont WindowFont() {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSize(8);
    return font;
}

// The station list's fixed-pitch font, 9 points.
inline QFont ListFont() {
    QFont font(QStringLiteral("Liberation Mono"));
    font.setPointSize(9);
    font.setStyleHint(QFont::Monospace);
    return font;
}

inline QRect GeometryOf(const ControlForm& control) {
    return {control.left, control.top, control.width, control.height};
}

// Creates the control `name` of `parent` at `geometry`, in pixels within the client area.
template <class Control>
Control* PlaceControl(QWidget* parent, const char* name, const QRect& geometry) {
    auto* control = new Control(parent);
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(geometry);
    return control;
}

// Creates `control` as a child of `parent`, by its name at its place.
template <class Control>
Control* PlaceControl(QWidget* parent, const ControlForm& control) {
    return PlaceControl<Control>(parent, control.name, GeometryOf(control));
}

// Gives the controls of `window` what their kinds make them, once the window has its font: a
// title label's bold font, an edit box's length, a rule's line, the default button.
void StyleControls(QWidget& window, std::span<const ControlForm> controls);

// Chains the controls of `window` in `tabOrder`. A control that is no child of the window of its
// own, such as an edit box inside a spin box, is reached through the control that holds it.
void SetTabOrder(QWidget& window, std::span<const ControlForm> controls,
                 std::span<const std::size_t> tabOrder);

// Shows each control's interface text: a label sized to its text, a button's caption, the status
// bar's message.
void ShowTexts(QWidget& window, std::span<const ControlForm> controls);
