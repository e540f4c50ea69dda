#include "platform/platform.h"

#include <canberra.h>

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace platform {

namespace {

// Playing a sound means talking to the sound server, and libcanberra does it synchronously: a
// server that accepts the connection but never answers (a hung PulseAudio or pipewire-pulse)
// holds the caller until libpulse gives up, 30 s later. So the caller only hands the sound over,
// and one thread of ours plays it.
class SoundPlayer
{
public:
    SoundPlayer()
    {
        try {
            std::thread(&SoundPlayer::run, this).detach();
        } catch (const std::system_error &) {
            // No thread to be had: the first sound stays pending for ever and every later one is
            // dropped, so there is no sound, as without a sound server.
        }
    }

    // At most one sound is pending: one asked for while the previous is still being played (or
    // still waits for the server) is dropped, since a sound that comes late means nothing.
    void request(const char *event)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_event)
            return;
        m_event = event;
        m_wake.notify_one();
    }

private:
    void run()
    {
        // One context for the program's life, created and used on this thread only: opening it
        // means talking to the server, which is too slow to do for every sound. It is kept in a
        // member so that it stays reachable (LeakSanitizer) while this thread outlives main.
        if (ca_context_create(&m_context) != CA_SUCCESS)
            m_context = nullptr;
        else
            ca_context_change_props(m_context, CA_PROP_APPLICATION_NAME, "Quillmere", nullptr);
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_event != nullptr; });
            const char *event = m_event;
            lock.unlock();
            // Without a sound server this fails, and then there is simply no sound. A context
            // that failed to open is opened again at the next sound, so a server that starts
            // later is still found; against a hung one that costs this thread the wait again,
            // and the sounds asked for meanwhile are dropped.
            if (m_context)
                ca_context_play(m_context, 0, CA_PROP_EVENT_ID, event, nullptr);
            lock.lock();
            m_event = nullptr;
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    const char *m_event = nullptr; // the sound pending or being played
    ca_context *m_context = nullptr;
};

} // namespace

void Platform::playTrashSound()
{
    // Never destroyed and never joined: at quit the thread may still wait inside libpulse, and
    // quitting must neither wait for it nor destroy what it uses; the process's end takes it.
    static SoundPlayer *const player = new SoundPlayer;
    player->request("trash-empty");
}

} // namespace platform
