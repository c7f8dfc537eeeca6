/*
 * Fills the global TranslatedTexts record with the console's texts in one language, then names the
 * tabs from it. LoadLanguageDb drives the run: it reads the language name from Settings, LoadTable
 * goes through the runtime and then the configuration table, and NameTabs copies captions into
 * tabEntries. Two constant lists tie the spelling of a term in the database to a member of the
 * record, and a row finds its place only through them. The order matters, since LoadTable takes
 * the language, and NameTabs the captions, from the record filled before.
 */
#include "foundation/TranslatedTexts.h"

#include "foundation/AppLog.h"
#include "foundation/AppSettings.h"
#include "foundation/CSQLiteDB.h"
#include "foundation/ConfigTables.h"
#include "foundation/SchemaQueries.h"
#include "foundation/TextHelpers.h"

#include <sqlite3.h>

namespace {

using T = TranslatedTextsRecord;

// Pairs a term as the database spells it with the place of its text in the record. A pointer to
// member is not tied to one object, so the same constant lists serve whichever record
// TranslatedTextField is given.
struct Term {
    // Compared with regard to case, so it must equal the Term column letter for letter, as in
    // t_contact_firstName with its capital N.
    const char* name;
    // The compiler checks that this is a QString member, but not that it belongs to the name
    // beside it; the two halves of an entry must be kept in step by hand.
    QString T::*field;
};

// The terms looked for in Translate_Runtime. A row whose term is not listed here is skipped, and
// an entry without a row leaves its member as it was. A new text therefore needs a member in the
// record, an entry here and a row in the database. The search stops at the first match, so a
// second entry of the same name would never be reached. The position in the list is the index that
// TranslationTerm takes, so inserting an entry shifts those after it.
const Term kRuntimeTerms[] = {
    {"t_ok", &T::t_ok},
    {"t_cancel", &T::t_cancel},
    {"t_call_disconnected", &T::t_call_disconnected},
    {"t_dnd", &T::t_dnd},
    {"t_dnd_ready", &T::t_dnd_ready},
    {"t_dnd_operator_ready", &T::t_dnd_operator_ready},
    {"t_dnd_operator_not_ready", &T::t_dnd_operator_not_ready},
    {"t_dnd_busy", &T::t_dnd_busy},
    {"t_dnd_operator_busy", &T::t_dnd_operator_busy},
    {"t_dnd_redirect_calls", &T::t_dnd_redirect_calls},
    {"t_dnd_to_number", &T::t_dnd_to_number},
    {"t_dnd_message_box", &T::t_dnd_message_box},
    {"t_dnd_played_message", &T::t_dnd_played_message},
    {"t_dnd_disable_recording", &T::t_dnd_disable_recording},
    {"t_dnd_minute_recording", &T::t_dnd_minute_recording},
    {"t_dnd_minutes_recording", &T::t_dnd_minutes_recording},
    {"t_dnd_unlimited_recording", &T::t_dnd_unlimited_recording},
    {"t_dnd_settings", &T::t_dnd_settings},
    {"t_dnd_messages", &T::t_dnd_messages},
    {"t_dnd_message_box_number", &T::t_dnd_message_box_number},
    {"t_dnd_message_box_name", &T::t_dnd_message_box_name},
    {"t_dnd_message_box_date", &T::t_dnd_message_box_date},
    {"t_dnd_message_box_file", &T::t_dnd_message_box_file},
    {"t_dnd_play_message", &T::t_dnd_play_message},
    {"t_dnd_delete_message", &T::t_dnd_delete_message},
    {"t_dnd_delete_file", &T::t_dnd_delete_file},
    {"t_dnd_message_name", &T::t_dnd_message_name},
    {"t_dnd_record_new_message", &T::t_dnd_record_new_message},
    {"t_dnd_state_always", &T::t_dnd_state_always},
    {"t_dnd_state_onbusy", &T::t_dnd_state_onbusy},
    {"t_note", &T::t_note},
    {"t_tab_phone", &T::t_tab_phone},
    {"t_tab_blf", &T::t_tab_blf},
    {"t_tab_contact", &T::t_tab_contact},
    {"t_tab_recent", &T::t_tab_recent},
    {"t_tab_browser", &T::t_tab_browser},
    {"t_contact_dial", &T::t_contact_dial},
    {"t_contact_firstName", &T::t_contact_firstName},
    {"t_contact_lastName", &T::t_contact_lastName},
    {"t_contact_department", &T::t_contact_department},
    {"t_contact_name", &T::t_contact_name},
    {"t_contact_search", &T::t_contact_search},
    {"t_contact_jobtitle", &T::t_contact_jobtitle},
    {"t_contact_filterclear", &T::t_contact_filterclear},
    {"t_contact_mobilenumber", &T::t_contact_mobilenumber},
    {"t_contact_additionalnumber", &T::t_contact_additionalnumber},
    {"t_contact_companynumber", &T::t_contact_companynumber},
    {"t_contact_homenumber", &T::t_contact_homenumber},
    {"t_contact_additionalinfo", &T::t_contact_additionalinfo},
    {"t_contact_company", &T::t_contact_company},
    {"t_contact_number", &T::t_contact_number},
    {"t_contact_note", &T::t_contact_note},
    {"t_delete", &T::t_delete},
    {"t_add", &T::t_add},
    {"t_edit", &T::t_edit},
    {"t_contact_import", &T::t_contact_import},
    {"t_contact_export", &T::t_contact_export},
    {"t_edit_contact_add", &T::t_edit_contact_add},
    {"t_edit_contact_edit", &T::t_edit_contact_edit},
    {"t_message_contact_delete", &T::t_message_contact_delete},
    {"t_message_contact_delete_text", &T::t_message_contact_delete_text},
    {"t_message_contact_delete_text2", &T::t_message_contact_delete_text2},
    {"t_import_contact_title", &T::t_import_contact_title},
    {"t_import_contact_browse", &T::t_import_contact_browse},
    {"t_import_contact_delete", &T::t_import_contact_delete},
    {"t_import_contact_added", &T::t_import_contact_added},
    {"t_import_contact_deleted", &T::t_import_contact_deleted},
    {"t_export_file", &T::t_export_file},
    {"t_export_saved", &T::t_export_saved},
    {"t_recent_today", &T::t_recent_today},
    {"t_recent_yesterday", &T::t_recent_yesterday},
    {"t_recent_all", &T::t_recent_all},
    {"t_recent_note_clear", &T::t_recent_note_clear},
    {"t_recent_note_edit", &T::t_recent_note_edit},
    {"t_recent_note_save", &T::t_recent_note_save},
    {"t_recent_dial", &T::t_recent_dial},
    {"t_recent_direction", &T::t_recent_direction},
    {"t_recent_number", &T::t_recent_number},
    {"t_recent_time", &T::t_recent_time},
    {"t_recent_duration", &T::t_recent_duration},
    {"t_recent_note", &T::t_recent_note},
    {"t_recent_action", &T::t_recent_action},
    {"t_recent_dest", &T::t_recent_dest},
    {"t_recent_export", &T::t_recent_export},
    {"t_configuration", &T::t_configuration},
    {"t_about", &T::t_about},
    {"t_product_name", &T::t_product_name},
    {"t_product_version", &T::t_product_version},
    {"t_machine_id", &T::t_machine_id},
    {"t_browse_file", &T::t_browse_file},
    {"t_wait", &T::t_wait},
    {"t_restart", &T::t_restart},
    {"t_restart_text", &T::t_restart_text},
    {"t_save_config", &T::t_save_config},
    {"t_transfer_to", &T::t_transfer_to},
    {"t_queue_to", &T::t_queue_to},
    {"t_hangup", &T::t_hangup},
    {"t_cancel_transfer", &T::t_cancel_transfer},
    {"t_cancel_queue", &T::t_cancel_queue},
    {"t_unregister", &T::t_unregister},
    {"t_error", &T::t_error},
    {"t_page", &T::t_page},
    {"t_normal_status", &T::t_normal_status},
    {"t_force_dnd", &T::t_force_dnd},
    {"t_force_away", &T::t_force_away},
    {"t_force_holiday", &T::t_force_holiday},
    {"t_blf_forced_unavail_error", &T::t_blf_forced_unavail_error},
};

// The terms looked for in Translate_Config, under the same rules. Each list is searched on its
// own: t_tab_config_blf is found only here, while the tab caption t_tab_blf is found only in the
// runtime list. Moving an entry between the lists means moving its database row to the other table
// as well.
const Term kConfigTerms[] = {
    {"t_unavail", &T::t_unavail},
    {"t_tab_general", &T::t_tab_general},
    {"t_tab_config_blf", &T::t_tab_config_blf},
    {"t_tab_audio", &T::t_tab_audio},
    {"t_tab_advanced", &T::t_tab_advanced},
    {"t_account_list", &T::t_account_list},
    {"t_account_name", &T::t_account_name},
    {"t_account_ext", &T::t_account_ext},
    {"t_account_login", &T::t_account_login},
    {"t_account_server", &T::t_account_server},
    {"t_account_domain", &T::t_account_domain},
    {"t_account_add", &T::t_account_add},
    {"t_account_edit", &T::t_account_edit},
    {"t_account_password", &T::t_account_password},
    {"t_account_proxy", &T::t_account_proxy},
    {"t_account_server_sip_port", &T::t_account_server_sip_port},
    {"t_account_proxy_sip_port", &T::t_account_proxy_sip_port},
    {"t_account_local_sip_port", &T::t_account_local_sip_port},
    {"t_account_monitor_sip_port", &T::t_account_monitor_sip_port},
    {"t_account_monitor_only", &T::t_account_monitor_only},
    {"t_account_delete", &T::t_account_delete},
    {"t_account_delete_text", &T::t_account_delete_text},
    {"t_account_tabs", &T::t_account_tabs},
    {"t_account_calls", &T::t_account_calls},
    {"t_account_default_url", &T::t_account_default_url},
    {"t_account_regexp", &T::t_account_regexp},
    {"t_account_auto_regexp", &T::t_account_auto_regexp},
    {"t_account_behaviour", &T::t_account_behaviour},
    {"t_account_theme", &T::t_account_theme},
    {"t_account_line_number", &T::t_account_line_number},
    {"t_account_distinctive_ring", &T::t_account_distinctive_ring},
    {"t_account_register_name", &T::t_account_register_name},
    {"t_enabled", &T::t_enabled},
    {"t_disabled", &T::t_disabled},
    {"t_account_alert_mode", &T::t_account_alert_mode},
    {"t_blink", &T::t_blink},
    {"t_blink_beep", &T::t_blink_beep},
    {"t_delay_seconds", &T::t_delay_seconds},
    {"t_ringing", &T::t_ringing},
    {"t_queue", &T::t_queue},
    {"t_account_auto_dtmf", &T::t_account_auto_dtmf},
    {"t_account_keyboard", &T::t_account_keyboard},
    {"t_account_blind_transfer", &T::t_account_blind_transfer},
    {"t_account_queue_transfer", &T::t_account_queue_transfer},
    {"t_account_call_waiting_enabled", &T::t_account_call_waiting_enabled},
    {"t_account_call_waiting_disabled", &T::t_account_call_waiting_disabled},
    {"t_account_busydelayonhangup", &T::t_account_busydelayonhangup},
    {"t_account_popup_on_call", &T::t_account_popup_on_call},
    {"t_account_log_level", &T::t_account_log_level},
    {"t_account_log_info", &T::t_account_log_info},
    {"t_account_log_warning", &T::t_account_log_warning},
    {"t_account_log_error", &T::t_account_log_error},
    {"t_account_log_none", &T::t_account_log_none},
    {"t_account_dial_prefix", &T::t_account_dial_prefix},
    {"t_account_dial_outbound", &T::t_account_dial_outbound},
    {"t_account_dial_internal", &T::t_account_dial_internal},
    {"t_account_language", &T::t_account_language},
    {"t_account_screen", &T::t_account_screen},
    {"t_account_language_select", &T::t_account_language_select},
    {"t_account_width", &T::t_account_width},
    {"t_account_height", &T::t_account_height},
    {"t_account_autoresize", &T::t_account_autoresize},
    {"t_account_fixedresolution", &T::t_account_fixedresolution},
    {"t_account_recording_mode", &T::t_account_recording_mode},
    {"t_account_recorder", &T::t_account_recorder},
    {"t_account_record_all", &T::t_account_record_all},
    {"t_account_monitor_method", &T::t_account_monitor_method},
    {"t_account_ip_binding", &T::t_account_ip_binding},
    {"t_account_ip_binding_any", &T::t_account_ip_binding_any},
    {"t_blf_list", &T::t_blf_list},
    {"t_blf_list_monitor", &T::t_blf_list_monitor},
    {"t_blf_list_ext", &T::t_blf_list_ext},
    {"t_blf_list_label1", &T::t_blf_list_label1},
    {"t_blf_list_label2", &T::t_blf_list_label2},
    {"t_blf_delete", &T::t_blf_delete},
    {"t_blf_delete_text", &T::t_blf_delete_text},
    {"t_blf_add", &T::t_blf_add},
    {"t_blf_edit", &T::t_blf_edit},
    {"t_blf_show_extension", &T::t_blf_show_extension},
    {"t_blf_multiple_insertion", &T::t_blf_multiple_insertion},
    {"t_blf_show_label1", &T::t_blf_show_label1},
    {"t_blf_show_label2", &T::t_blf_show_label2},
    {"t_blf_forcedstatusonlyvisual", &T::t_blf_forcedstatusonlyvisual},
    {"t_blf_forcedstatuseffective", &T::t_blf_forcedstatuseffective},
    {"t_blf_allow_pickup", &T::t_blf_allow_pickup},
    {"t_blf_allow_bargein", &T::t_blf_allow_bargein},
    {"t_blf_dial_ever", &T::t_blf_dial_ever},
    {"t_blf_dial_only_prefix", &T::t_blf_dial_only_prefix},
    {"t_blf_monitor_mode", &T::t_blf_monitor_mode},
    {"t_blf_monitor_account", &T::t_blf_monitor_account},
    {"t_blf_dial_account", &T::t_blf_dial_account},
    {"t_blf_dial_mode", &T::t_blf_dial_mode},
    {"t_blf_continuous", &T::t_blf_continuous},
    {"t_blf_call_pickup", &T::t_blf_call_pickup},
    {"t_blf_call_bargein", &T::t_blf_call_bargein},
    {"t_blf_prefix", &T::t_blf_prefix},
    {"t_blf_suffix", &T::t_blf_suffix},
    {"t_blf_appearence", &T::t_blf_appearence},
    {"t_blf_standard", &T::t_blf_standard},
    {"t_blf_wide", &T::t_blf_wide},
    {"t_blf_sorting", &T::t_blf_sorting},
    {"t_blf_sorting_extension", &T::t_blf_sorting_extension},
    {"t_blf_sorting_label1", &T::t_blf_sorting_label1},
    {"t_blf_sorting_label2", &T::t_blf_sorting_label2},
    {"t_blf_sorting_position", &T::t_blf_sorting_position},
    {"t_blf_sorting_grid", &T::t_blf_sorting_grid},
    {"t_blf_auto", &T::t_blf_auto},
    {"t_blf_import_browse", &T::t_blf_import_browse},
    {"t_blf_import_delete", &T::t_blf_import_delete},
    {"t_blf_import_deleted", &T::t_blf_import_deleted},
    {"t_blf_import_add", &T::t_blf_import_add},
    {"t_blf_import_update", &T::t_blf_import_update},
    {"t_blf_import_clear_grid", &T::t_blf_import_clear_grid},
    {"t_blf_import_clear_title", &T::t_blf_import_clear_title},
    {"t_blf_import_clear_text", &T::t_blf_import_clear_text},
    {"t_blf_import_delete_title", &T::t_blf_import_delete_title},
    {"t_blf_import_delete_text", &T::t_blf_import_delete_text},
    {"t_blf_import_method", &T::t_blf_import_method},
    {"t_blf_view_mode", &T::t_blf_view_mode},
    {"t_blf_alert_mode", &T::t_blf_alert_mode},
    {"t_blf_batch", &T::t_blf_batch},
    {"t_blf_import_ext_source", &T::t_blf_import_ext_source},
    {"t_blf_import_csv", &T::t_blf_import_csv},
    {"t_blf_import_grid_csv", &T::t_blf_import_grid_csv},
    {"t_blf_export_csv", &T::t_blf_export_csv},
    {"t_blf_ext_source_server", &T::t_blf_ext_source_server},
    {"t_blf_ext_source_port", &T::t_blf_ext_source_port},
    {"t_blf_ext_source_login", &T::t_blf_ext_source_login},
    {"t_blf_ext_source_password", &T::t_blf_ext_source_password},
    {"t_blf_ext_source_context", &T::t_blf_ext_source_context},
    {"t_blf_ext_source_filter", &T::t_blf_ext_source_filter},
    {"t_blf_ext_source_base", &T::t_blf_ext_source_base},
    {"t_audio_codec_list", &T::t_audio_codec_list},
    {"t_audio_codec_enabled", &T::t_audio_codec_enabled},
    {"t_audio_codec_codec", &T::t_audio_codec_codec},
    {"t_audio_codec_bandwidth", &T::t_audio_codec_bandwidth},
    {"t_audio_mic", &T::t_audio_mic},
    {"t_audio_speaker", &T::t_audio_speaker},
    {"t_default", &T::t_default},
    {"t_audio_melody", &T::t_audio_melody},
    {"t_audio_echo_cancel", &T::t_audio_echo_cancel},
    {"t_audio_noise_reduction", &T::t_audio_noise_reduction},
    {"t_audio_voice_activation", &T::t_audio_voice_activation},
    {"t_audio_auto_gain", &T::t_audio_auto_gain},
    {"t_audio_handle_hookswitch", &T::t_audio_handle_hookswitch},
    {"t_audio_auto_mute", &T::t_audio_auto_mute},
    {"t_audio_call_waiting", &T::t_audio_call_waiting},
    {"t_audio_ringer_mode", &T::t_audio_ringer_mode},
    {"t_audio_ringback", &T::t_audio_ringback},
    {"t_audio_localhold", &T::t_audio_localhold},
    {"t_audio_localbusy", &T::t_audio_localbusy},
    {"t_audio_handset", &T::t_audio_handset},
    {"t_audio_headset", &T::t_audio_headset},
    {"t_audio_handfree", &T::t_audio_handfree},
    {"t_audio_ringer", &T::t_audio_ringer},
    {"t_audio_feedback", &T::t_audio_feedback},
    {"t_audio_playonaudioset", &T::t_audio_playonaudioset},
    {"t_advanced_yp_search", &T::t_advanced_yp_search},
    {"t_advanced_yp_url", &T::t_advanced_yp_url},
    {"t_advanced_yp_key", &T::t_advanced_yp_key},
    {"t_advanced_web_search", &T::t_advanced_web_search},
    {"t_advanced_web_search_opentab", &T::t_advanced_web_search_opentab},
    {"t_advanced_transport", &T::t_advanced_transport},
    {"t_advanced_accounts_concurrent", &T::t_advanced_accounts_concurrent},
    {"t_advanced_accounts_failover", &T::t_advanced_accounts_failover},
    {"t_advanced_protocol", &T::t_advanced_protocol},
    {"t_advanced_dns_mode", &T::t_advanced_dns_mode},
    {"t_advanced_dtmf_mode", &T::t_advanced_dtmf_mode},
    {"t_advanced_srtp_mode", &T::t_advanced_srtp_mode},
    {"t_advanced_srtp_prefer", &T::t_advanced_srtp_prefer},
    {"t_advanced_srtp_require", &T::t_advanced_srtp_require},
    {"t_advanced_sdp_mode", &T::t_advanced_sdp_mode},
    {"t_advanced_rtcp", &T::t_advanced_rtcp},
    {"t_advanced_reg_expiration", &T::t_advanced_reg_expiration},
    {"t_advanced_keepalive", &T::t_advanced_keepalive},
    {"t_advanced_keepalive_timer", &T::t_advanced_keepalive_timer},
    {"t_advanced_seconds", &T::t_advanced_seconds},
    {"t_advanced_rtp", &T::t_advanced_rtp},
    {"t_advanced_from_port", &T::t_advanced_from_port},
    {"t_advanced_to_port", &T::t_advanced_to_port},
    {"t_advanced_extra", &T::t_advanced_extra},
    {"t_advanced_nat", &T::t_advanced_nat},
    {"t_advanced_stun_enabled", &T::t_advanced_stun_enabled},
    {"t_advanced_stun_disabled", &T::t_advanced_stun_disabled},
    {"t_advanced_server", &T::t_advanced_server},
    {"t_advanced_port", &T::t_advanced_port},
    {"t_login", &T::t_login},
    {"t_password", &T::t_password},
    {"t_advanced_password", &T::t_advanced_password},
    {"t_advanced_addrbook", &T::t_advanced_addrbook},
    {"t_advanced_remote_addrbook", &T::t_advanced_remote_addrbook},
    {"t_contacts", &T::t_contacts},
    {"t_advanced_autoprovisioning", &T::t_advanced_autoprovisioning},
    {"t_server_url", &T::t_server_url},
    {"t_advanced_am", &T::t_advanced_am},
    {"t_advanced_am_mode", &T::t_advanced_am_mode},
    {"t_am_disabled", &T::t_am_disabled},
    {"t_am_simple", &T::t_am_simple},
    {"t_am_standard", &T::t_am_standard},
    {"t_move_up", &T::t_move_up},
    {"t_move_down", &T::t_move_down},
};

// Takes the array by reference, so the compiler deduces its length and the count follows the list
// when entries are added or removed. A bare pointer, which has lost its length, does not compile
// here.
template <size_t N>
int CountOf(const Term (&)[N])
{
    return int(N);
}

// Picks the list for every lookup: true gives the configuration terms, false the runtime terms.
// The returned pointer no longer carries the length of the array, so that comes back through
// count, and code that indexes the list has to stay below it.
const Term* Terms(bool configTable, int& count)
{
    count = configTable ? CountOf(kConfigTerms) : CountOf(kRuntimeTerms);
    return configTable ? kConfigTerms : kRuntimeTerms;
}

// Reads one column of the current row and cuts it to TranslatedTextMax. QString holds UTF-16
// itself, so the text needs no code-page crossing. It must run before the next step of the
// statement. NULL is left to the caller: LoadTable tests the type of a column before it asks for
// its text.
QString TextFromUtf16(sqlite3_stmt* stmt, int column)
{
    // Asked for before the size, because this call may convert the stored text to UTF-16, and the
    // size wanted is that of the converted text.
    const auto* units = static_cast<const char16_t*>(sqlite3_column_text16(stmt, column));
    const int bytes = sqlite3_column_bytes16(stmt, column);
    // SQLite gives the size in bytes, while fromUtf16 wants units of two bytes: "Cancel" is
    // reported as 12 bytes and read as 6 units.
    return CutText(QString::fromUtf16(units, bytes / 2), TranslatedTextMax);
}

// A column name cannot be bound as a parameter, so the language has to stand in the SQL text
// itself. The quotes keep a name with a space in one piece, and a quote inside is doubled: A"B
// becomes "A""B".
QString QuotedIdentifier(const QString& name)
{
    QString quoted = name;
    // Done before the outer quotes are added, as they would otherwise be doubled too.
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Reads one translation table into the texts of its own terms.
void LoadTable(CSQLiteDB& db, const QString& table, bool configTable)
{
    // LoadLanguageDb sets this name before it calls here. It serves as a column name, since a
    // translation table holds each language in a column of its own beside Term.
    const QString language = TranslatedTexts.languageName;
    // The language name comes from the database: it becomes part of the
    // statement only when it names a column of this table.
    if (language.isEmpty() || !ColumnExists(db, table, language) || !ColumnExists(db, table, QStringLiteral("English"))) {
        // A missing English column leads here as well, because the statement below names it for
        // the fallback. Each table is checked by itself, so one can load while the other is left
        // alone.
        AppLog(QStringLiteral("LoadLanguageDb"),
               QStringLiteral("Language %1 or English is no column of %2: its texts stay empty").arg(language, table));
        return;
    }
    // SQLite may read a double-quoted name that matches no column as a string, so without the
    // check above an unknown language could end up as the text of every term. Both values go
    // through one arg call, so a "%2" inside a language name is not replaced in turn. The table
    // name is put in unquoted, which suits the two fixed names passed here. The order of the
    // columns fixes the indexes 0, 1 and 2 used below.
    const QString sql = QStringLiteral("SELECT Term, %1, English FROM %2").arg(QuotedIdentifier(language), table);
    if (db.prepare(sql)) {
        sqlite3_stmt* stmt = db.getStmt();
        // The loop ends at the last row and at an error alike; texts set before an error stay.
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            // Without a term there is nothing to look up, and the continue goes on to the next
            // row.
            if (sqlite3_column_type(stmt, 0) == SQLITE_NULL)
                continue;
            const QString term = TextFromUtf16(stmt, 0);
            // Rows are matched by term, so their order in the table is free. When a term occurs
            // twice, the later row read wins.
            QString* field = TranslatedTextField(TranslatedTexts, configTable, term);
            // The database may hold terms that this list does not know; they are passed over
            // without a log entry.
            if (!field)
                continue;
            // The text falls back from the chosen language to English and then to the term itself.
            // With German chosen, a t_ok row with NULL and "OK" gives "OK", and one with NULL in
            // both gives "t_ok", so a gap shows up by name. Only NULL moves on to the next choice:
            // an empty string counts as a translation and leaves the field empty.
            if (sqlite3_column_type(stmt, 1) != SQLITE_NULL)
                *field = TextFromUtf16(stmt, 1);
            else if (sqlite3_column_type(stmt, 2) != SQLITE_NULL)
                *field = TextFromUtf16(stmt, 2);
            else
                *field = term;
        }
    }
    // Releases the statement before the same database object prepares its next one; this line is
    // reached after a failed prepare too.
    db.finalize();
}

// Gives the tabs of four types their translated captions. The text is copied, so a later change of
// TranslatedTexts reaches the tabs only when this runs again. The tab table has to be filled
// beforehand, as a tab added later is not named here.
void NameTabs()
{
    // The second bound keeps the loop inside the array even if tabCount should exceed its
    // capacity.
    for (int i = 0; i < tabCount && i < TabEntryCapacity; ++i) {
        // A reference, so that the name is written into the global table and not into a copy.
        TabEntry& tab = tabEntries[i];
        // A new tab type with a translated caption needs a case here; until then it falls to the
        // default and keeps the name it had.
        switch (tab.Type) {
        case TAB_BLF: tab.Name = TranslatedTexts.t_tab_blf; break;
        case TAB_CONTACT: tab.Name = TranslatedTexts.t_tab_contact; break;
        case TAB_RECENT: tab.Name = TranslatedTexts.t_tab_recent; break;
        case TAB_BROWSER: tab.Name = TranslatedTexts.t_tab_browser; break;
        default: break;
        }
    }
}

} // namespace

// Filled by LoadLanguageDb without a lock, so no other thread may read it during a load.
TranslatedTextsRecord TranslatedTexts;

// Gives the bound for walking a list with TranslationTerm: indexes from 0 to one less than this
// are valid. The number comes from the list in the code and does not depend on what the database
// holds.
int TranslationTermCount(bool configTable)
{
    int count = 0;
    Terms(configTable, count);
    return count;
}

// Gives null for a negative index or one past the end. The name is a string literal, so the
// pointer stays good for the whole run and must not be freed.
const char* TranslationTerm(bool configTable, int index)
{
    int count = 0;
    const Term* terms = Terms(configTable, count);
    return index >= 0 && index < count ? terms[index].name : nullptr;
}

// Searches the chosen list from its start and returns a pointer into the record passed in, so a
// write through it changes that record, and the pointer lasts no longer than the record does. A
// term of the other list gives null, just like an unknown one.
QString* TranslatedTextField(TranslatedTextsRecord& texts, bool configTable, const QString& term)
{
    int count = 0;
    const Term* terms = Terms(configTable, count);
    // The member pointer is applied to texts only on a match: for t_cancel in the runtime list the
    // loop stops at i = 1 and returns the address of texts.t_cancel.
    for (int i = 0; i < count; ++i)
        if (term == QLatin1String(terms[i].name))
            return &(texts.*(terms[i].field));
    return nullptr;
}

// Loads the language at start-up and reports trouble only in the log, as it returns nothing. The
// record is not cleared first, so on a second call a text without a row keeps its earlier value.
void LoadLanguageDb(const QString& path)
{
    // A start-up step: a database locked elsewhere holds it up briefly only.
    const CSQLiteDB::StartupLockScope locks(2000);
    // Declared after the lock scope, so it is destroyed before it and the short wait still applies
    // while the connection goes away.
    CSQLiteDB db;
    db.open(path);
    // Stays false both when the query cannot be prepared and when it finds no row; either way
    // English is used.
    bool haveRow = false;
    if (db.prepare(QStringLiteral("SELECT Val FROM Settings where Name = 'Language'"))
        && sqlite3_step(db.getStmt()) == SQLITE_ROW) {
        haveRow = true;
        // Copied out before the finalize below ends the life of SQLite's text. A NULL value
        // arrives as a null pointer, which AnsiToWide turns into an empty name.
        TranslatedTexts.languageName =
            CutText(AnsiToWide(reinterpret_cast<const char*>(sqlite3_column_text(db.getStmt(), 0))), TranslatedTextMax);
    }
    // The language statement has to be finished before LoadTable uses the same database object for
    // its own.
    db.finalize();
    if (!haveRow) {
        AppLog(QStringLiteral("LoadLanguageDb"), QStringLiteral("Db Language not accessed: Set language to default - English"));
        // LoadTable requires an English column anyway, so this choice asks nothing more of the
        // tables; the statement then simply reads that column twice.
        TranslatedTexts.languageName = QStringLiteral("English");
    }
    // The flag must go with the table name, since it decides in which list the terms of the rows
    // are looked up.
    LoadTable(db, QStringLiteral("Translate_Runtime"), false);
    LoadTable(db, QStringLiteral("Translate_Config"), true);
    db.close();
    // Comes last because the captions are runtime terms loaded above. It works on memory alone, so
    // the database can already be closed.
    NameTabs();
}
