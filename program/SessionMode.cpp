/*
 * Converts between session modes and their recorded texts: FromText compares the text with the
 * SessionModeText of None, Normal, Init and Bootload in turn, so an empty text reads as None and
 * an unmatched one becomes Other holding the text as read.
 */
#include "SessionMode.h"

namespace nv {

const char* SessionModeText(SessionModeValue mode)
{
    switch (mode) {
    case SessionModeValue::Normal: return ModeNormal;
    case SessionModeValue::Init: return ModeInit;
    case SessionModeValue::Bootload: return ModeBootload;
    case SessionModeValue::None:
    case SessionModeValue::Other: break;
    }
    return "";
}

SessionModeState SessionModeState::FromText(std::string text)
{
    for (SessionModeValue mode : {SessionModeValue::None, SessionModeValue::Normal, SessionModeValue::Init,
                                  SessionModeValue::Bootload})
        if (text == SessionModeText(mode))
            return SessionModeState(mode);
    SessionModeState other;
    other.value_ = SessionModeValue::Other;
    other.text_ = std::move(text);
    return other;
}

} // namespace nv
