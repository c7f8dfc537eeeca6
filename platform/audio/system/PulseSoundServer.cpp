/*
 * Talks to the PulseAudio server to see whether it runs, to unmute a sink and to move this
 * process's streams to other devices. The public functions each open a Session, which connects,
 * runs its own main loop until the server is ready, and disconnects when it goes out of scope.
 * Requests are asynchronous in libpulse, but Session::wait turns the loop until the answer is in,
 * so the code reads as plain sequential steps. Callbacks fill a Lookup or Streams object on the
 * caller's stack, and the device index found there is used in the next request. All of it blocks
 * the calling thread.
 */
#include "platform/audio/system/PulseSoundServer.h"

#include <pulse/pulseaudio.h>

#include <unistd.h>

#include <string>
#include <vector>

namespace {

constexpr int kNameLength = 31;

bool SameName(const char* description, const QString& wanted)
{
    return description && QString::fromUtf8(description).left(kNameLength) == wanted.left(kNameLength);
}

// One conversation on a private main loop; everything waits for its answer.
class Session {
public:
    // Blocks until the connection is ready or has failed. On failure the object still exists with
    // ready() false, and callers must test that before they use the context.
    Session()
    {
        m_loop = pa_mainloop_new();
        if (!m_loop)
            return;
        m_context = pa_context_new(pa_mainloop_get_api(m_loop), "Vantoria");
        // PA_CONTEXT_NOAUTOSPAWN keeps libpulse from starting a server merely because it was asked
        // for one.
        if (!m_context || pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return;
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(m_context);
            if (state == PA_CONTEXT_READY) {
                m_ready = true;
                return;
            }
            // The state changes only while the loop runs, so it is read again after each blocking
            // iteration.
            if (!PA_CONTEXT_IS_GOOD(state) || pa_mainloop_iterate(m_loop, 1, nullptr) < 0)
                return;
        }
    }
    ~Session()
    {
        // The context uses the loop's API, so it is released before the loop is freed.
        if (m_context) {
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
        }
        if (m_loop)
            pa_mainloop_free(m_loop);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool ready() const { return m_ready; }
    pa_context* context() const { return m_context; }

    // Runs the loop until the operation is done; false when the server went away.
    bool wait(pa_operation* operation)
    {
        // libpulse returns null when a request could not be issued, so there is nothing to wait
        // for or release.
        if (!operation)
            return false;
        bool ok = true;
        while (ok && pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
            ok = pa_mainloop_iterate(m_loop, 1, nullptr) >= 0;
        pa_operation_unref(operation);
        return ok;
    }

    // A call's result flag.
    static void done(pa_context*, int success, void* result) { *static_cast<int*>(result) = success; }

private:
    pa_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    bool m_ready = false;
};

// An index of PA_INVALID_INDEX means that no device was found.
struct Device {
    std::string name;
    std::uint32_t index = PA_INVALID_INDEX;
    bool muted = false;
};

// Carries the wanted description into the list callbacks and the matches out of them.
struct Lookup {
    QString wanted;
    Device byName;
    std::string defaultName;
    Device byDefault;
};

// Works for sinks and sources alike, since both info types have name, description, index and mute.
// It is called once per listed device.
template <typename Info>
void Note(Lookup* l, const Info* info)
{
    const Device d{info->name ? info->name : "", info->index, info->mute != 0};
    // The first match wins: with two devices of the same description, the later one is ignored.
    if (l->byName.index == PA_INVALID_INDEX && !l->wanted.isEmpty() && SameName(info->description, l->wanted))
        l->byName = d;
    if (d.name == l->defaultName)
        l->byDefault = d;
}

// The sink (or source) with that description; with fallback, the default one
// when the name is empty or matches none.
Device FindSink(Session& s, const QString& wanted, bool fallback)
{
    // The server info must be fetched before the list, because Note compares each sink with the
    // default name while the list comes in.
    Lookup lookup{wanted, {}, {}, {}};
    s.wait(pa_context_get_server_info(
        s.context(),
        [](pa_context*, const pa_server_info* info, void* data) {
            if (info && info->default_sink_name)
                static_cast<Lookup*>(data)->defaultName = info->default_sink_name;
        },
        &lookup));
    s.wait(pa_context_get_sink_info_list(
        s.context(),
        [](pa_context*, const pa_sink_info* info, int eol, void* data) {
            // The last call of a list has eol set and carries no device.
            if (!eol && info)
                Note(static_cast<Lookup*>(data), info);
        },
        &lookup));
    // Without fallback an unknown name gives an invalid index, so that streams are not moved to a
    // device nobody asked for.
    return lookup.byName.index != PA_INVALID_INDEX || !fallback ? lookup.byName : lookup.byDefault;
}

Device FindSource(Session& s, const QString& wanted)
{
    Lookup lookup{wanted, {}, {}, {}};
    s.wait(pa_context_get_source_info_list(
        s.context(),
        [](pa_context*, const pa_source_info* info, int eol, void* data) {
            if (!eol && info)
                Note(static_cast<Lookup*>(data), info);
        },
        &lookup));
    return lookup.byName;
}

// The indexes of this process's streams with that name: sink inputs
// (playback) or source outputs (capture).
struct Streams {
    std::string name;
    std::string pid;
    std::vector<std::uint32_t> found;
};

// A stream without a process id or a media name is passed over. Ids are compared as text because
// the property list stores them as strings.
template <typename Info>
void NoteStream(Streams* s, const Info* info)
{
    const char* pid = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
    const char* name = pa_proplist_gets(info->proplist, PA_PROP_MEDIA_NAME);
    if (pid && name && s->pid == pid && s->name == name)
        s->found.push_back(info->index);
}

// An empty result means either that no stream matched or that the list could not be fetched.
std::vector<std::uint32_t> OwnStreams(Session& s, const std::string& name, bool playback)
{
    Streams streams{name, std::to_string(getpid()), {}};
    if (playback)
        s.wait(pa_context_get_sink_input_info_list(
            s.context(),
            [](pa_context*, const pa_sink_input_info* info, int eol, void* data) {
                if (!eol && info)
                    NoteStream(static_cast<Streams*>(data), info);
            },
            &streams));
    else
        s.wait(pa_context_get_source_output_info_list(
            s.context(),
            [](pa_context*, const pa_source_output_info* info, int eol, void* data) {
                if (!eol && info)
                    NoteStream(static_cast<Streams*>(data), info);
            },
            &streams));
    return streams.found;
}

} // namespace

namespace PulseSoundServer {

// The temporary Session connects and disconnects within this one expression.
bool Running() { return Session().ready(); }

int UnmuteSink(const QString& deviceName)
{
    Session s;
    if (!s.ready())
        return -1;
    const Device sink = FindSink(s, deviceName, true);
    if (sink.index == PA_INVALID_INDEX)
        return -1;
    // A sink that is on already needs no request, and 0 tells the caller that nothing changed.
    if (!sink.muted)
        return 0;
    // Starts as failure, so an operation that ends without calling done() is not taken for a
    // success.
    int success = 0;
    const bool answered =
        s.wait(pa_context_set_sink_mute_by_index(s.context(), sink.index, 0, &Session::done, &success));
    return answered && success ? 1 : -1;
}

// Returns how many streams were moved. An empty device name leaves that direction alone, so two
// empty names give 0 once the server is reached.
int MoveOwnStreams(const QString& streamName, const QString& sinkName, const QString& sourceName)
{
    Session s;
    if (!s.ready())
        return -1;
    const std::string stream = streamName.toStdString();
    int moved = 0;
    bool reached = true;
    if (!sinkName.isEmpty()) {
        const Device sink = FindSink(s, sinkName, false);
        reached = reached && sink.index != PA_INVALID_INDEX;
        // An unknown sink gives an empty list, so the loop is skipped and no stream is moved to an
        // invalid index.
        for (std::uint32_t input : sink.index == PA_INVALID_INDEX ? std::vector<std::uint32_t>{}
                                                                  : OwnStreams(s, stream, true)) {
            int success = 0;
            if (s.wait(pa_context_move_sink_input_by_index(s.context(), input, sink.index, &Session::done, &success))
                && success)
                ++moved;
        }
    }
    if (!sourceName.isEmpty()) {
        const Device source = FindSource(s, sourceName);
        reached = reached && source.index != PA_INVALID_INDEX;
        for (std::uint32_t output : source.index == PA_INVALID_INDEX ? std::vector<std::uint32_t>{}
                                                                     : OwnStreams(s, stream, false)) {
            int success = 0;
            if (s.wait(pa_context_move_source_output_by_index(s.context(), output, source.index, &Session::done,
                                                              &success))
                && success)
                ++moved;
        }
    }
    // One device not found makes the whole result -1, even when streams of the other direction
    // were moved: two playback streams moved and an unknown source give -1, not 2. A refused move
    // only lowers the count.
    return reached ? moved : -1;
}

} // namespace PulseSoundServer
