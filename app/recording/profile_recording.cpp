/*
 * Keeps a copy of the profile being recorded and turns its custom channels into what the poll loop
 * reads, until stop() empties both.
 */
#include "profile_recording.h"

#include "recording/formula.h"

void ProfileRecording::start(const LogProfile& profile) {
    m_profile = profile;
    m_channels.clear();
    for (const Channel& channel : profile.custom) {
        CustomChannel custom;
        custom.id = channel.id;
        custom.did = DidRef{channel.ecu, channel.did};
        // The formula is captured by value, so the function does not depend on the profile passed
        // in.
        custom.evaluate = [formula = channel.formula](const QByteArray& bytes) {
            return evaluate(formula, bytes);
        };
        custom.min = channel.min;
        custom.max = channel.max;
        m_channels << custom;
    }
}

void ProfileRecording::stop() {
    m_profile.reset();
    m_channels.clear();
}

QStringList ProfileRecording::channelIds() const {
    return m_profile ? m_profile->channels : QStringList();
}
