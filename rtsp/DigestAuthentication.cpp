/*
 * Answers an RTSP server's authentication challenge with an Authorization header. takeChallenge
 * picks the scheme and stores the realm, plus the nonce and opaque value for Digest;
 * authorizationHeader only reads that state, so it can be called for one request after another. A
 * later challenge overwrites the earlier one, while the credentials stay as constructed.
 */
#include <cctype>
#include <cstring>

#include "Base64.hh"
#include "DigestAuthentication.hh"
#include "md5.hh"

namespace {

bool starts_with_nocase(const std::string& s, const char* prefix) {
    const size_t n = std::strlen(prefix);
    return s.size() >= n && strncasecmp(s.c_str(), prefix, n) == 0;
}

// The value of `name` in a list of name="value" or name=value parameters.
std::string challenge_param(const std::string& params, const char* name) {
    const size_t nameLen = std::strlen(name);
    size_t i = 0;
    while (i < params.size()) {
        while (i < params.size() && (params[i] == ' ' || params[i] == ',' || params[i] == '\t')) ++i;
        // With realm="a", nonce="b" the first pass reads key realm and leaves i on the comma after
        // the closing quote; the second pass skips the comma and space and reads nonce.
        const size_t eq = params.find('=', i);
        if (eq == std::string::npos) break;
        std::string key = params.substr(i, eq - i);
        while (!key.empty() && key.back() == ' ') key.pop_back();
        size_t v = eq + 1;
        std::string value;
        if (v < params.size() && params[v] == '"') {
            const size_t close = params.find('"', v + 1);
            // Without a closing quote the value has no known end, so the search gives up as if the
            // parameter were missing.
            if (close == std::string::npos) return "";
            value = params.substr(v + 1, close - v - 1);
            i = close + 1;
        } else {
            const size_t end = params.find(',', v);
            value = params.substr(v, end == std::string::npos ? std::string::npos : end - v);
            i = end == std::string::npos ? params.size() : end;
        }
        // The length check matters: strncasecmp over nameLen characters alone would accept a key
        // such as realmx for realm.
        if (key.size() == nameLen && strncasecmp(key.c_str(), name, nameLen) == 0) return value;
    }
    return "";
}

}  // namespace

Authenticator::Authenticator(char const* username, char const* password)
    : fUsername(username ? username : ""), fPassword(password ? password : "") {}

bool Authenticator::takeChallenge(const std::string& wwwAuthenticate) {
    // The unsigned type keeps bytes above 0x7f from turning negative and being refused as control
    // characters.
    for (unsigned char c : wwwAuthenticate) {
        if ((c < ' ' && c != '\t') || c == 0x7f) return false;
    }
    if (starts_with_nocase(wwwAuthenticate, "Digest ")) {
        const std::string params = wwwAuthenticate.substr(7);
        fRealm = challenge_param(params, "realm");
        fNonce = challenge_param(params, "nonce");
        fOpaque = challenge_param(params, "opaque");
        fBasic = false;
        // Digest cannot be answered without a nonce. The old challenge is already overwritten
        // here, so after a false result authorizationHeader returns "".
        return !fNonce.empty();
    }
    if (starts_with_nocase(wwwAuthenticate, "Basic")) {
        fRealm = challenge_param(wwwAuthenticate.substr(5), "realm");
        fNonce.clear();
        fBasic = true;
        return true;
    }
    return false;
}

std::string Authenticator::authorizationHeader(char const* cmd, char const* url) const {
    if (fBasic) {
        const std::string userPass = fUsername + ":" + fPassword;
        return "Authorization: Basic " +
               base64EncodeString(reinterpret_cast<const unsigned char*>(userPass.data()), userPass.size()) + "\r\n";
    }
    if (fNonce.empty()) return "";
    const std::string ha1 = md5Hex(fUsername + ":" + fRealm + ":" + fPassword);
    const std::string ha2 = md5Hex(std::string(cmd) + ":" + url);
    // This is the Digest form without qop: no client nonce or counter enters the hash. Since ha2
    // covers the method and URL, the header fits only a request with that same pair.
    const std::string response = md5Hex(ha1 + ":" + fNonce + ":" + ha2);
    std::string header = "Authorization: Digest username=\"" + fUsername + "\", realm=\"" + fRealm + "\", nonce=\"" +
                         fNonce + "\", uri=\"" + url + "\", response=\"" + response + "\"";
    if (!fOpaque.empty()) header += ", opaque=\"" + fOpaque + "\"";
    return header + "\r\n";
}
