/*
 * Passes each question to the installed hook when there is one, and otherwise shows a modal
 * MessageAlert and returns its result.
 */
#include "configdlg/ConfigAlert.h"

#include "controls/MessageAlert.h"

namespace {
ConfigAlertHook& Hook()
{
    static ConfigAlertHook hook;
    return hook;
}
} // namespace

int ConfigAlert(const QString& caption, const QString& text)
{
    if (Hook())
        return Hook()(caption, text);
    MessageAlert alert(caption, text, nullptr);
    return alert.DoModal();
}

void SetConfigAlertHook(ConfigAlertHook hook) { Hook() = std::move(hook); }
