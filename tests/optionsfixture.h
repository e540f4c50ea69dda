#ifndef QUILLMERE_TESTS_OPTIONSFIXTURE_H
#define QUILLMERE_TESTS_OPTIONSFIXTURE_H

// What the options-dialog tests share: a fresh private home with the stored options at their
// defaults and an empty store, old temporary files and trash items on demand, the dialog's
// controls by name, and a guard that answers (and records) every modal box.

#include "app/globals.h"
#include "app/settings.h"
#include "support/fakeplatform.h"
#include "support/testenvironment.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <memory>

class OptionsFixture
{
public:
    // Every test starts from here: defaults in the globals, nothing in the store.
    void reset()
    {
        fake.reset();
        fake.reset(new FakePlatform);
        testenv::resetFolders();
        // TMP and TEMP may name this machine's own folders; the environment source must only see a private one.
        const QString envTemp = testenv::root() + QStringLiteral("/envtmp");
        QDir(envTemp).removeRecursively();
        QDir().mkpath(envTemp);
        testenv::clearTempEnvironment();
        qputenv("TMP", envTemp.toLocal8Bit());
        loadSettings();
        testenv::clearSettings();
        // Files written now are old: the clock runs two days ahead and the system started an hour
        // before that, so the limit of 24 hours lies a day after the files were written.
        fake->clockOffsetSecs = 48 * 3600;
        bootTime = fake->currentDateTime().addSecs(-3600);
        boxesSeen.clear();
    }

    template <class T>
    static T *control(QWidget *dialog, const char *name)
    {
        T *found = dialog->findChild<T *>(QLatin1String(name));
        if (!found)
            qFatal("no control named %s", name);
        return found;
    }

    // Closes every modal box as soon as it opens, noting "title|text", so that a box nobody
    // expected fails the test instead of hanging it.
    void guardModalBoxes()
    {
        boxGuard.reset(new QTimer);
        QObject::connect(boxGuard.get(), &QTimer::timeout, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            boxesSeen.append(box->windowTitle() + QLatin1Char('|') + box->text());
            if (QAbstractButton *ok = box->button(QMessageBox::Ok))
                ok->click();
            else
                box->reject();
        });
        boxGuard->start(10);
    }

    std::unique_ptr<FakePlatform> fake;
    std::unique_ptr<QTimer> boxGuard;
    QStringList boxesSeen;
};

#endif
