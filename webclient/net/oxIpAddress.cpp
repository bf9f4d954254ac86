/*
 * Keeps one socket address as a heap-allocated sockaddr_in or sockaddr_in6 behind an untyped
 * pointer, with mType telling which of the two it is. Text, copies and resolver results end up in
 * fromIPv4 or fromIPv6, which drop the old address before storing a copy of the new one, so type
 * and pointer change together. Readers go through the typed getters, which return null for the
 * other family. ResolveHostName fills a list of such objects from getaddrinfo and puts the
 * caller's port into each.
 */
#include "webclient/net/oxIpAddress.h"

#include "system/oxLog.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace ox {

namespace {

const char* resolverErrorName(int code)
{
    switch (code) {
    case EAI_MEMORY:
        return " (EAI_MEMORY)";
    case EAI_BADFLAGS:
        return " (EAI_BADFLAGS)";
    case EAI_SOCKTYPE:
        return " (EAI_SOCKTYPE)";
    case EAI_FAMILY:
        return " (EAI_FAMILY)";
    case EAI_SERVICE:
        return " (EAI_SERVICE)";
    case EAI_NONAME:
        return " (EAI_NONAME)";
    case EAI_AGAIN:
        return " (EAI_AGAIN)";
    case EAI_FAIL:
        return " (EAI_FAIL)";
    default:
        return "";
    }
}

} // namespace

IpAddress::IpAddress() = default;

IpAddress::IpAddress(const std::string& text, Type type)
{
    fromStringAddress(text, type);
}

IpAddress::IpAddress(const IpAddress& other)
{
    *this = other;
}

IpAddress& IpAddress::operator=(const IpAddress& other)
{
    // Without this check clear() would free the struct that is about to be copied.
    if (this == &other)
        return *this;
    clear();
    if (const sockaddr_in* v4 = other.getIPv4Sockaddr())
        fromIPv4(v4);
    else if (const sockaddr_in6* v6 = other.getIPv6Sockaddr())
        fromIPv6(v6);
    return *this;
}

IpAddress::~IpAddress()
{
    clear();
}

void IpAddress::clear()
{
    // The pointer is untyped, so it must be cast back to the type it was allocated as before
    // delete. Resetting both members afterwards makes a second clear(), such as the one in the
    // destructor, do nothing.
    if (mType == IPv4)
        delete static_cast<sockaddr_in*>(mAddress);
    else if (mType == IPv6)
        delete static_cast<sockaddr_in6*>(mAddress);
    mAddress = nullptr;
    mType = NoAddress;
}

void IpAddress::fromIPv4(const sockaddr_in* address)
{
    clear();
    if (!address || address->sin_family != AF_INET)
        return;
    mAddress = new sockaddr_in(*address);
    mType = IPv4;
}

void IpAddress::fromIPv6(const sockaddr_in6* address)
{
    clear();
    if (!address || address->sin6_family != AF_INET6)
        return;
    mAddress = new sockaddr_in6(*address);
    mType = IPv6;
}

void IpAddress::fromStringAddress(const std::string& text, Type type)
{
    clear();
    // A set type restricts the attempt to that family: "::1" with IPv4 leaves the object empty,
    // while with NoAddress the IPv4 parse fails and the IPv6 one below takes it.
    if (type == IPv4 || type == NoAddress) {
        // Zeroed first, so an address made from text has port 0 and prints without a port.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        if (inet_pton(AF_INET, text.c_str(), &address.sin_addr) == 1) {
            fromIPv4(&address);
            return;
        }
    }
    if (type == IPv6 || type == NoAddress) {
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        if (inet_pton(AF_INET6, text.c_str(), &address.sin6_addr) == 1)
            fromIPv6(&address);
    }
}

const sockaddr* IpAddress::getSockaddr() const
{
    // Null for an empty address. Pass it to socket calls together with getSockaddrLen(), which
    // gives the size of the struct really stored.
    return static_cast<const sockaddr*>(mAddress);
}

const sockaddr_in* IpAddress::getIPv4Sockaddr() const
{
    return mType == IPv4 ? static_cast<const sockaddr_in*>(mAddress) : nullptr;
}

const sockaddr_in6* IpAddress::getIPv6Sockaddr() const
{
    return mType == IPv6 ? static_cast<const sockaddr_in6*>(mAddress) : nullptr;
}

int IpAddress::getSockaddrLen() const
{
    if (mType == IPv4)
        return int(sizeof(sockaddr_in));
    if (mType == IPv6)
        return int(sizeof(sockaddr_in6));
    return 0;
}

std::string IpAddress::getAddressAsString(bool withPort) const
{
    char buffer[65] = {};
    uint16_t port = 0;
    if (const sockaddr_in* v4 = getIPv4Sockaddr()) {
        if (!inet_ntop(AF_INET, &v4->sin_addr, buffer, 22))
            return {};
        port = ntohs(v4->sin_port);
    } else if (const sockaddr_in6* v6 = getIPv6Sockaddr()) {
        if (!inet_ntop(AF_INET6, &v6->sin6_addr, buffer, sizeof(buffer)))
            return {};
        port = ntohs(v6->sin6_port);
    } else {
        return {};
    }
    std::string text(buffer);
    if (withPort && port != 0)
        text += ":" + std::to_string(port);
    return text;
}

bool IpAddress::compareAddresses(const IpAddress& other) const
{
    const sockaddr_in* a4 = getIPv4Sockaddr();
    const sockaddr_in6* a6 = getIPv6Sockaddr();
    const sockaddr_in* b4 = other.getIPv4Sockaddr();
    const sockaddr_in6* b6 = other.getIPv6Sockaddr();
    // Two empty addresses are equal, and an empty one differs from any set one. This must come
    // first, because the mixed case at the end dereferences one address of each family.
    if (mType == NoAddress || other.mType == NoAddress)
        return mType == other.mType;
    if (a4 && b4)
        return std::memcmp(&a4->sin_addr, &b4->sin_addr, 4) == 0;
    if (a6 && b6)
        return std::memcmp(&a6->sin6_addr, &b6->sin6_addr, 16) == 0;
    const sockaddr_in* v4 = a4 ? a4 : b4;
    const sockaddr_in6* v6 = a6 ? a6 : b6;
    static const unsigned char kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    const auto* bytes = reinterpret_cast<const unsigned char*>(&v6->sin6_addr);
    return std::memcmp(bytes, kMappedPrefix, 12) == 0 && std::memcmp(bytes + 12, &v4->sin_addr, 4) == 0;
}

bool ResolveHostName(const std::string& host, uint16_t port, std::vector<IpAddress>& out)
{
    for (IpAddress& address : out)
        address.clear();
    out.clear();
    if (host.empty())
        return false;

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Naming one socket type and protocol keeps getaddrinfo from listing the same address again
    // for each type.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    const int code = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (code != 0) {
        oxLogObject(oxLogType::DEBUG, nullptr, oxLog::msInstance, nullptr)
            << "getaddrinfo return " << code << resolverErrorName(code);
        return false;
    }
    for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET && entry->ai_addr) {
            sockaddr_in address;
            // Copying into a typed local allows the port to be set without touching the resolver's
            // list. No service name was given to getaddrinfo, so the port has to be filled in
            // here, in network byte order.
            std::memcpy(&address, entry->ai_addr, sizeof(address));
            address.sin_port = htons(port);
            out.emplace_back().fromIPv4(&address);
        } else if (entry->ai_family == AF_INET6 && entry->ai_addr) {
            sockaddr_in6 address;
            std::memcpy(&address, entry->ai_addr, sizeof(address));
            address.sin6_port = htons(port);
            out.emplace_back().fromIPv6(&address);
        }
    }
    // The entries were copied into out, so the resolver's list can go.
    freeaddrinfo(found);
    return !out.empty();
}

} // namespace ox
