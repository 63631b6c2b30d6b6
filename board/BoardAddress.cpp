#include "board/BoardAddress.h"

#include <cctype>

namespace {

constexpr std::string_view kScheme = "redis://";

bool IsNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool Unescape(std::string_view text, const char* what, std::string* out, std::string* error)
{
    out->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            const int high = i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
            const int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
            if (high < 0 || low < 0) {
                *error = std::string("bad %-escape in the ") + what;
                return false;
            }
            out->push_back(char(high * 16 + low));
            i += 2;
        } else if (static_cast<unsigned char>(c) < 0x21 || c == 0x7f) {
            *error = std::string("the ") + what + " holds a blank or control character";
            return false;
        } else {
            out->push_back(c);
        }
    }
    if (out->size() > kMaxCredentialLength) {
        *error = std::string("the ") + what + " is too long";
        return false;
    }
    return true;
}

bool ParsePort(std::string_view text, int* port, std::string* error)
{
    if (text.empty() || text.size() > 5) {
        *error = "the port must be a number from 1 to 65535";
        return false;
    }
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            *error = "the port must be a number from 1 to 65535";
            return false;
        }
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 65535) {
        *error = "the port must be a number from 1 to 65535";
        return false;
    }
    *port = value;
    return true;
}

bool ParseHostPort(std::string_view text, RedisNode* node, std::string* error)
{
    std::string_view host;
    std::string_view rest;
    if (!text.empty() && text[0] == '[') {
        const size_t close = text.find(']');
        if (close == std::string_view::npos) {
            *error = "an IPv6 host needs its closing ']'";
            return false;
        }
        host = text.substr(1, close - 1);
        rest = text.substr(close + 1);
        for (char c : host) {
            if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') {
                *error = "the IPv6 host holds a character that is not allowed";
                return false;
            }
        }
        if (!rest.empty() && rest[0] != ':') {
            *error = "unexpected text after the IPv6 host";
            return false;
        }
    } else {
        const size_t colon = text.find(':');
        host = text.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : text.substr(colon);
        for (char c : host) {
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') {
                *error = "the host holds a character that is not allowed";
                return false;
            }
        }
    }
    if (host.empty()) {
        *error = "the address names no host";
        return false;
    }
    if (host.size() > kMaxHostLength) {
        *error = "the host name is too long";
        return false;
    }
    node->host = std::string(host);
    node->port = kDefaultRedisPort;
    if (!rest.empty())
        return ParsePort(rest.substr(1), &node->port, error);
    return true;
}

bool ParseNodes(std::string_view text, BoardAddress* address, std::string* error)
{
    std::vector<RedisNode> nodes;
    for (;;) {
        const size_t comma = text.find(',');
        RedisNode node;
        if (!ParseHostPort(text.substr(0, comma), &node, error))
            return false;
        nodes.push_back(node);
        if (comma == std::string_view::npos)
            break;
        if (nodes.size() == kMaxBoardNodes) {
            *error = "the address names more than " + std::to_string(kMaxBoardNodes) + " servers";
            return false;
        }
        text.remove_prefix(comma + 1);
    }
    address->host = nodes[0].host;
    address->port = nodes[0].port;
    address->moreNodes.assign(nodes.begin() + 1, nodes.end());
    return true;
}

} // namespace

bool IsValidBoardName(std::string_view name)
{
    if (name.empty() || name.size() > kMaxBoardNameLength)
        return false;
    for (char c : name) {
        if (!IsNameChar(c))
            return false;
    }
    return true;
}

bool ParseBoardAddress(std::string_view text, BoardAddress* address, std::string* error)
{
    if (text.size() < kScheme.size()
        || !std::equal(kScheme.begin(), kScheme.end(), text.begin(),
                       [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); })) {
        *error = "a board address starts with redis://";
        return false;
    }
    text.remove_prefix(kScheme.size());
    const size_t slash = text.find('/');
    if (slash == std::string_view::npos) {
        *error = "the address names no board (redis://HOST:PORT/NAME)";
        return false;
    }
    std::string_view authority = text.substr(0, slash);
    const std::string_view name = text.substr(slash + 1);

    BoardAddress parsed;
    const size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        const std::string_view userInfo = authority.substr(0, at);
        authority = authority.substr(at + 1);
        const size_t colon = userInfo.find(':');
        if (colon == std::string_view::npos) {
            *error = "a user name needs a password (user:password@)";
            return false;
        }
        if (!Unescape(userInfo.substr(0, colon), "user name", &parsed.user, error)
            || !Unescape(userInfo.substr(colon + 1), "password", &parsed.password, error))
            return false;
        if (parsed.password.empty()) {
            *error = "the password is empty";
            return false;
        }
    }
    if (!ParseNodes(authority, &parsed, error))
        return false;
    if (name.empty()) {
        *error = "the address names no board (redis://HOST:PORT/NAME)";
        return false;
    }
    if (name.size() > kMaxBoardNameLength) {
        *error = "the board name is longer than " + std::to_string(kMaxBoardNameLength) + " characters";
        return false;
    }
    if (!IsValidBoardName(name)) {
        *error = "a board name may hold only letters, digits, '_' and '-'";
        return false;
    }
    parsed.name = std::string(name);
    *address = parsed;
    return true;
}

std::vector<RedisNode> BoardAddress::Nodes() const
{
    std::vector<RedisNode> nodes{RedisNode{host, port}};
    nodes.insert(nodes.end(), moreNodes.begin(), moreNodes.end());
    return nodes;
}

std::string NodeText(const RedisNode& node)
{
    const bool v6 = node.host.find(':') != std::string::npos;
    return (v6 ? "[" + node.host + "]" : node.host) + ":" + std::to_string(node.port);
}

std::string DisplayAddress(const BoardAddress& address)
{
    std::string text = "redis://";
    if (!address.user.empty())
        text += address.user + "@";
    const std::vector<RedisNode> nodes = address.Nodes();
    for (size_t i = 0; i < nodes.size(); ++i)
        text += (i ? "," : "") + NodeText(nodes[i]);
    return text + "/" + address.name;
}

std::string BoardStreamKey(std::string_view name)
{
    return "inkora:board:{" + std::string(name) + "}";
}

uint16_t RedisKeySlot(std::string_view key)
{
    const size_t open = key.find('{');
    if (open != std::string_view::npos) {
        const size_t close = key.find('}', open + 1);
        if (close != std::string_view::npos && close > open + 1)
            key = key.substr(open + 1, close - open - 1);
    }
    // CRC16-CCITT (XModem): polynomial 0x1021, no reflection, start 0.
    uint16_t crc = 0;
    for (char c : key) {
        crc ^= uint16_t(static_cast<unsigned char>(c) << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
    }
    return uint16_t(crc % kRedisClusterSlots);
}

std::string BoardSnapshotKey(std::string_view name)
{
    return BoardStreamKey(name) + ":snapshot";
}
