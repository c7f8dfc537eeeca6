/*
 * Passes the theme name and button captions through to shared settings and texts, and keeps the
 * skin's look as one file-wide copy.
 */
#include "controls/ControlsContext.h"

#include "foundation/AppSettings.h"
#include "foundation/TranslatedTexts.h"

namespace {
constexpr int kMaxSettingText = 254;
SkinLook g_skin;
} // namespace

namespace ControlsContext {

QString ThemeName() { return AppSettings.Theme; }
// Anything past 254 characters is cut off without notice.
void SetThemeName(const QString& name) { AppSettings.Theme = name.left(kMaxSettingText); }

SkinLook Skin() { return g_skin; }
void SetSkin(const SkinLook& look) { g_skin = look; }

QString OkText() { return TranslatedTexts.t_ok; }
QString CancelText() { return TranslatedTexts.t_cancel; }

} // namespace ControlsContext
