#pragma once

#include "webclient/oxHttpApi.h"

#include <cstdint>
#include <string>
#include <vector>

struct sockaddr;
struct sockaddr_in;
struct sockaddr_in6;

namespace ox {

// One numeric IPv4 or IPv6 socket address, kept in the form the socket calls
// take. Whenever building an address fails the object is left empty.
class OX_HTTP_API IpAddress {
public:
    enum Type : int32_t { NoAddress = 0, IPv4 = 1, IPv6 = 2 };

    IpAddress();
    IpAddress(const std::string& text, Type type);
    IpAddress(const IpAddress& other);
    IpAddress& operator=(const IpAddress& other);
    ~IpAddress();

    void clear();
    // Copies the address, port included; a null pointer or a foreign family gives an empty address.
    void fromIPv4(const sockaddr_in* address);
    void fromIPv6(const sockaddr_in6* address);
    // Plain numeric text only (no brackets, port or host name); NoAddress tries IPv4, then IPv6.
    void fromStringAddress(const std::string& text, Type type);

    Type getType() const { return mType; }
    bool isValid() const { return mType != NoAddress; }
    const sockaddr* getSockaddr() const;
    const sockaddr_in* getIPv4Sockaddr() const;
    const sockaddr_in6* getIPv6Sockaddr() const;
    int getSockaddrLen() const;

    // Numeric text; with the flag, ":" and the port when it is not 0 (no brackets around IPv6).
    std::string getAddressAsString(bool withPort) const;

    // Ports, flow information and scope ids are not compared; an IPv4 address
    // equals its IPv4-mapped IPv6 form.
    bool compareAddresses(const IpAddress& other) const;
    bool operator==(const IpAddress& other) const { return compareAddresses(other); }

private:
    Type mType = NoAddress;
    void* mAddress = nullptr; // sockaddr_in or sockaddr_in6, by mType
};

// Every address of the host, each carrying the port; true when at least one came back.
[[nodiscard]] OX_HTTP_API bool ResolveHostName(const std::string& host, uint16_t port, std::vector<IpAddress>& out);

} // namespace ox
