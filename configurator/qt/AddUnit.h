// The station editor: the modal dialog in which one station's settings are set.
#pragma once

#include <QDialog>

#include "EditorCommands.h"

class QComboBox;
class QFrame;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

class TForm2 : public QDialog {
    Q_OBJECT

  public:
    explicit TForm2(QWidget* parent = nullptr);

    // Opens the dialog modally on the entry at `currentIndex` and returns when it has closed,
    // with that entry stored, unchanged, or (when Add appended it) taken out again.
    void ShowAddForm();

    // Every closing of the dialog ends here, whatever its cause.
    void done(int result) override;

  protected:
    // Esc presses the cancel button, as the dialog's cancel button is bound to it.
    void keyPressEvent(QKeyEvent* event) override;

  private slots:
    void FormCreate();
    void OkButClick();
    void CancelButClick();
    void FormCloseQuery();

  private:
    QLabel* Label0;
    QLineEdit* IDedit;
    QFrame* Bevel1;
    QLabel* Label1;
    QComboBox* ComNum;
    QLabel* Label2;
    QComboBox* BR;
    QLabel* Label3;
    QComboBox* DB;
    QLabel* Label4;
    QComboBox* P;
    QLabel* Label5;
    QComboBox* SB;
    QLabel* Label6;
    QLineEdit* TimeOutEdit;
    QLabel* Label7;
    // The node address: the up-down with the edit box that shows its position.
    QSpinBox* PLCAddrPos;
    QLineEdit* PLCAddrEdit;
    QLabel* Label8;
    QComboBox* PLCCombo;
    QLabel* Label9;
    QComboBox* CheckCombo;
    QPushButton* OkBut;
    QPushButton* CancelBut;
    // The editor commands' view of this dialog.
    EditorWindow editorWindow_{};
};
