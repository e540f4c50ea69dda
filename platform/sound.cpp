#include "platform/platform.h"

#include <canberra.h>

namespace platform {

namespace {

// One sound context for the program's life: opening it means talking to the sound
// server, which is too slow to do for every emptying.
class SoundContext
{
public:
    SoundContext()
    {
        if (ca_context_create(&m_context) != CA_SUCCESS)
            m_context = nullptr;
        else
            ca_context_change_props(m_context, CA_PROP_APPLICATION_NAME, "Quillmere", nullptr);
    }
    ~SoundContext()
    {
        if (m_context)
            ca_context_destroy(m_context);
    }
    SoundContext(const SoundContext &) = delete;
    SoundContext &operator=(const SoundContext &) = delete;

    void play(const char *event)
    {
        // Without a sound server this fails, and then there is simply no sound.
        if (m_context)
            ca_context_play(m_context, 0, CA_PROP_EVENT_ID, event, nullptr);
    }

private:
    ca_context *m_context = nullptr;
};

} // namespace

void Platform::playTrashSound()
{
    static SoundContext context;
    context.play("trash-empty");
}

} // namespace platform
