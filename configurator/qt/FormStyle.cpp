#include "FormStyle.h"

#include <QAbstractButton>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>

#include "EditorFields.h"

namespace {

// The control `control` of `window`, also one inside another control, as no other window's:
// the main window holds the editor, whose controls may bear the main window's names.
QWidget* Find(QWidget& window, const ControlForm& control) {
    const QString name = QString::fromLatin1(control.name);
    if (auto* child = window.findChild<QWidget*>(name, Qt::FindDirectChildrenOnly)) {
        return child;
    }
    for (QWidget* holder : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (holder->isWindow()) {
            continue;
        }
        if (auto* inner = holder->findChild<QWidget*>(name)) {
            return inner;
        }
    }
    return nullptr;
}

}  // namespace

void StyleControls(QWidget& window, std::span<const ControlForm> controls) {
    for (const ControlForm& control : controls) {
        QWidget* widget = Find(window, control);
        if (widget == nullptr) {
            continue;
        }
        switch (control.kind) {
            case ControlKind::TitleLabel: {
                QFont bold = window.font();
                bold.setBold(true);
                widget->setFont(bold);
                break;
            }
            case ControlKind::Edit:
                if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
                    edit->setMaxLength(kEditLength);
                }
                break;
            case ControlKind::Rule:
                // A line along the top edge only.
                if (auto* rule = qobject_cast<QFrame*>(widget)) {
                    rule->setFrameShape(QFrame::HLine);
                    rule->setFrameShadow(QFrame::Sunken);
                    rule->setFrameRect({0, 0, rule->width(), 2});
                }
                break;
            case ControlKind::DefaultButton:
                if (auto* button = qobject_cast<QPushButton*>(widget)) {
                    button->setDefault(true);
                }
                break;
            default:
                break;
        }
    }
}

void SetTabOrder(QWidget& window, std::span<const ControlForm> controls,
                 std::span<const std::size_t> tabOrder) {
    QWidget* previous = nullptr;
    for (const std::size_t index : tabOrder) {
        QWidget* widget = Find(window, controls[index]);
        while (widget != nullptr && widget->parentWidget() != &window) {
            widget = widget->parentWidget();
        }
        if (widget == nullptr || widget == previous) {
            continue;
        }
        if (previous != nullptr) {
            QWidget::setTabOrder(previous, widget);
        }
        previous = widget;
    }
}

void ShowTexts(QWidget& window, std::span<const ControlForm> controls) {
    for (const ControlForm& control : controls) {
        if (control.text == kNoText) {
            continue;
        }
        const QString text = QString::fromUtf8(InterfaceText(control.text));
        QWidget* widget = Find(window, control);
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            label->setText(text);
            label->adjustSize();
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            button->setText(text);
        } else if (auto* bar = qobject_cast<QStatusBar*>(widget)) {
            bar->showMessage(text);
        }
    }
}
