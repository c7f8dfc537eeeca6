// One library of the USB-phone kit, loaded at run time by name from the
// program folder only, with its entry points bound by their decorated names.
#pragma once

#include <QString>

class EusbModule {
public:
    // fileName as the kit names it, e.g. "EUSBi2cHook.dll".
    explicit EusbModule(QString fileName);
    ~EusbModule();  // the kit stays loaded for the whole run: nothing is unloaded
    EusbModule(const EusbModule&) = delete;
    EusbModule& operator=(const EusbModule&) = delete;

    // The folder searched (default: the program's folder); for tests.
    static void setProgramFolder(const QString& folder);
    static QString programFolder();

    // Loads the library; false, quietly, when it is absent or unloadable.
    bool load();
    bool isLoaded() const { return handle_ != nullptr; }
    const QString& fileName() const { return fileName_; }

    // The entry point named `decorated` (e.g. "_StartThread@0"); the plain name
    // ("StartThread") is accepted too. Null when missing.
    void* entry(const char* decorated) const;

    // Binds an entry point into a typed pointer; returns whether it was found.
    template <typename F>
    bool bind(const char* decorated, F& function) const
    {
        function = reinterpret_cast<F>(entry(decorated));
        return function != nullptr;
    }

private:
    QString fileName_;
    void* handle_ = nullptr;
};
