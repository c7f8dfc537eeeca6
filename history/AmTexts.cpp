/*
 * Turns a term of the answering-machine pages into its English text by searching a fixed table
 * from top to bottom, with no cache and no state that changes.
 */
#include "history/AmTexts.h"

#include <cstring>

namespace {
struct Term {
    const char* term;
    const char* english;
};
const Term kTerms[] = {
    {"t_tab_am_activation", "Activation"},
    {"t_tab_am_behaviour", "Behaviour"},
    {"t_tab_am_messages", "Messages"},
    {"t_tab_am_records", "Records"},
    {"t_am_activation_description", "Start the answering machine:"},
    {"t_am_start_disabled", "Disabled"},
    {"t_am_start_on_busy", "On busy"},
    {"t_am_start_on_no_answer", "On no answer"},
    {"t_am_start_always", "Always"},
    {"t_am_behaviour_description", "What is done with the call:"},
    {"t_am_behaviour_description2", "Before that:"},
    {"t_am_behaviour_play_welcome", "Play the welcome message"},
    {"t_am_behaviour_hangup", "Hang up"},
    {"t_am_behaviour_hold", "Hold"},
    {"t_am_behaviour_forward", "Forward to"},
    {"t_am_behaviour_record", "Record"},
    {"t_am_behaviour_ivr", "IVR"},
    {"t_am_behaviour_configure_ivr", "Configure IVR"},
};
} // namespace

// The term must not be null, because strcmp reads it.
QString AmText(const char* term)
{
    for (const Term& t : kTerms)
        if (std::strcmp(t.term, term) == 0)
            return QString::fromLatin1(t.english);
    // An unknown term comes back as its own text, so a missing row shows its key on screen.
    return QString::fromLatin1(term);
}
