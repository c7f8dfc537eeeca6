// A private program folder holding the USB-phone kit stand-in (built by the
// tests under fakekit/): places its libraries, configures them, reads the
// calls they logged and lifts or puts down the phone.
#pragma once

#include "platform/CWnd.h"
#include "platform/usbkit/EusbModule.h"
#include "sipengine/UsbDevices.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <map>

namespace testfx {

class FakeKitFolder {
public:
    // The stand-in's libraries: variant (its build folder) -> file name.
    static QString fileOf(const QString& variant)
    {
        static const std::map<QString, QString> files = {{"hook", "EUSBi2cHook.so"},
                                                         {"hook_incomplete", "EUSBi2cHook.so"},
                                                         {"event", "EusbEvent.so"},
                                                         {"control", "EUSBControl.so"}};
        return files.at(variant);
    }

    // folder: the program folder the kit is looked up in (a private one when empty).
    explicit FakeKitFolder(const QString& folder = QString()) : m_folder(folder.isEmpty() ? m_own.path() : folder)
    {
        m_log = QDir(m_own.path()).filePath("kit-calls.log");
        EusbModule::setProgramFolder(m_folder);
        SetEusbStartWait([this](int ms) { note(QString("wait %1").arg(ms)); });
    }
    ~FakeKitFolder()
    {
        SetEusbStartWait({});
        EusbModule::setProgramFolder(QString());
    }

    QString folder() const { return m_folder; }

    // Copies the variants into the program folder and configures each copy:
    // phone connected or not, what its registrations return.
    bool place(const QStringList& variants, int connected = 1, int registration = 1)
    {
        for (const QString& variant : variants) {
            const QString target = QDir(m_folder).filePath(fileOf(variant));
            if (!QFile::copy(QString(FAKE_EUSB_DIR "/%1/%2").arg(variant, fileOf(variant)), target))
                return false;
            void* library = dlopen(QFile::encodeName(target).constData(), RTLD_NOW | RTLD_LOCAL);
            if (!library)
                return false;
            using Configure = void (*)(const char*, int, int);
            auto configure = reinterpret_cast<Configure>(dlsym(library, "FakeEusb_Configure"));
            if (!configure)
                return false;
            configure(QFile::encodeName(m_log).constData(), connected, registration);
            m_libraries[variant] = library;
        }
        return true;
    }

    // The calls the kit received, in order, with the test's own notes.
    QStringList calls() const
    {
        QFile file(m_log);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    void note(const QString& line) const
    {
        QFile file(m_log);
        if (file.open(QIODevice::Append))
            file.write((line + "\n").toUtf8());
    }

    // The phone's handset lifted (true) or put down, as the hook library
    // reports it from its thread; false when it would report nothing.
    bool setHook(bool offHook)
    {
        const auto it = m_libraries.find("hook");
        if (it == m_libraries.end())
            return false;
        using SetHook = int (*)(int);
        auto set = reinterpret_cast<SetHook>(dlsym(it->second, "FakeEusb_SetHook"));
        return set && set(offHook ? 1 : 0) != 0;
    }

    // A window handle as the kit's log writes it.
    static QString handleText(HWND window)
    {
        char text[64];
        std::snprintf(text, sizeof text, "%p", static_cast<void*>(window));
        return QString::fromLatin1(text);
    }

private:
    QTemporaryDir m_own;
    QString m_folder;
    QString m_log;
    std::map<QString, void*> m_libraries; // never closed: the kit stays loaded
};

} // namespace testfx
