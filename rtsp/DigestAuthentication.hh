// Credentials for RTSP requests, with Basic and Digest (RFC 2617) answers to a
// server's challenge.
#pragma once

#include <string>

class Authenticator {
public:
    Authenticator() = default;
    Authenticator(char const* username, char const* password);

    char const* username() const { return fUsername.c_str(); }
    char const* realm() const { return fRealm.c_str(); }
    char const* nonce() const { return fNonce.c_str(); }
    bool hasChallenge() const { return !fRealm.empty() || fBasic; }

    // Takes the server's WWW-Authenticate value. False when it is neither a
    // Basic nor a Digest challenge, or when it holds a control character
    // (CR or LF would carry a header of the server's into our next request).
    bool takeChallenge(const std::string& wwwAuthenticate);
    // The Authorization header line (with CR LF) for one request, or "" before a challenge.
    std::string authorizationHeader(char const* cmd, char const* url) const;

private:
    std::string fUsername, fPassword, fRealm, fNonce, fOpaque;
    bool fBasic = false;
};
