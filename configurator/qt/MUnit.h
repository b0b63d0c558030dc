// The main window: the station list and the six buttons of the list commands.
#pragma once

#include <QWidget>
#include <cstdint>
#include <optional>

#include "DataUnit.h"
#include "ListCommands.h"

class QApplication;
class QLabel;
class QListWidget;
class QPushButton;
class QStatusBar;
class TForm2;

class TForm1 : public QWidget {
    Q_OBJECT

  public:
    explicit TForm1(QWidget* parent = nullptr);

  private slots:
    void FormCreate();
    void Button1Click();  // Add
    void Button2Click();  // Edit
    void PLCListDblClick();
    void Button3Click();  // Delete
    void Button6Click();  // Clear
    void Button5Click();  // Read
    void Button4Click();  // Save

  private:
    void RefreshList();
    // The index of the selected line, none when no line is selected.
    std::optional<std::uint8_t> SelectedLine() const;
    void ShowMessage(const char* text);
    void ShowFileError(FileStatus status);

    QLabel* Label1;
    QListWidget* PLCList;
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* Button3;
    QPushButton* Button6;
    QPushButton* Button5;
    QPushButton* Button4;
    QStatusBar* StatusBar1;
    TForm2* Form2;
    // The list commands' view of this window.
    ListWindow listWindow_{};
};

// Starts the program on `application`: sets the application title, creates the main window and
// the hidden editor dialog, shows the main window and runs the event loop until it closes.
int RunApplication(QApplication& application);
