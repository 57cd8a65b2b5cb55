// The file dialog's own questions, offscreen: the name typed into Qt's dialog and Return, as a
// user without the mouse chooses a file. Replacing a file that is there and opening a name of
// no file are asked in the program's message boxes, with their text as plain text; the dialog
// stays open after "Nein" and after a missing name, and takes the file after "Ja".
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "tests/window/modal_watcher.h"
#include "window/file_dialog.h"

using namespace gauss;
using gauss::testing::ModalWatcher;
using gauss::testing::SeenModal;

Q_DECLARE_METATYPE(gauss::SystemFileDialog::Purpose)

class FileDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void questionsAreTheProgramsOwn_data() {
    QTest::addColumn<SystemFileDialog::Purpose>("purpose");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("answer");  // the button the question is answered with
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    const int none = QMessageBox::NoButton;
    QTest::newRow("save over a file, Nein")
        << SystemFileDialog::Save << "system.csv" << int(QMessageBox::No) << "ReplaceQuestion"
        << "„system.csv“ gibt es schon. Soll die Datei ersetzt werden?" << false;
    QTest::newRow("save over a file, Ja")
        << SystemFileDialog::Save << "system.csv" << int(QMessageBox::Yes) << "ReplaceQuestion"
        << "„system.csv“ gibt es schon. Soll die Datei ersetzt werden?" << true;
    // The default suffix makes "system" the file that is there.
    QTest::newRow("save over a file named without its suffix")
        << SystemFileDialog::Save << "system" << int(QMessageBox::No) << "ReplaceQuestion"
        << "„system.csv“ gibt es schon. Soll die Datei ersetzt werden?" << false;
    QTest::newRow("save a new file") << SystemFileDialog::Save << "neu.csv" << none << ""
                                     << "" << true;
    QTest::newRow("open a missing file")
        << SystemFileDialog::Open << "fehlt.csv" << int(QMessageBox::Ok) << "MissingFile"
        << "„fehlt.csv“ gibt es nicht. Bitte den Namen prüfen." << false;
    QTest::newRow("open a file") << SystemFileDialog::Open << "system.csv" << none << ""
                                 << "" << true;
  }
  void questionsAreTheProgramsOwn() {
    QFETCH(SystemFileDialog::Purpose, purpose);
    QFETCH(QString, name);
    QFETCH(int, answer);
    QFETCH(QString, question);
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QTemporaryDir folder;
    QFile there(folder.filePath(QStringLiteral("system.csv")));
    QVERIFY(there.open(QIODevice::WriteOnly));
    there.write("1;2\n");
    there.close();

    SystemFileDialog dialog(nullptr, QStringLiteral("Gleichungssystem speichern"), folder.path(),
                            purpose);
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    // Shown without a modal loop of its own: the watcher finds the question as the one modal
    // window.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* nameBox = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(nameBox != nullptr);
    nameBox->setFocus();
    nameBox->setText(name);
    ModalWatcher watcher([answer](QWidget* modal) {
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        if (QAbstractButton* button = box->button(QMessageBox::StandardButton(answer))) {
          button->click();
        }
      }
    });
    QSignalSpy chosen(&dialog, &QFileDialog::fileSelected);
    QTest::keyClick(nameBox, Qt::Key_Return);
    const QList<SeenModal> seen = watcher.take();
    if (question.isEmpty()) {
      QCOMPARE(seen.size(), 0);
    } else {
      QCOMPARE(seen.size(), 1);
      QCOMPARE(seen[0].objectName, question);
      QCOMPARE(seen[0].text, text);
      QCOMPARE(seen[0].textFormat, Qt::PlainText);
      QCOMPARE(seen[0].caption, QStringLiteral("Gleichungssystem speichern"));
      QVERIFY(!seen[0].stayedOpen);
      if (question == QLatin1String("ReplaceQuestion")) {
        QCOMPARE(seen[0].buttons.size(), 2);
      }
    }
    QCOMPARE(chosen.size(), accepted ? 1 : 0);
    QCOMPARE(dialog.isVisible(), !accepted);
    QCOMPARE(dialog.result(), accepted ? int(QDialog::Accepted) : int(QDialog::Rejected));
  }
};

QTEST_MAIN(FileDialogTest)
#include "file_dialog_test.moc"
