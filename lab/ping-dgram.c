// One ICMP echo over an unprivileged ICMP datagram socket, the way the core
// probes gateways. lab/selftest uses it as an unprivileged user to prove that
// a namespace allows such sockets and that an address answers (or not).
//
//   ping-dgram ADDRESS [TIMEOUT_MS]
//
// Exit status: 0 reply, 1 no reply in time, 2 socket not permitted, 3 bad use.
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

static long now_ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

int main(int argc, char **argv) {
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: ping-dgram ADDRESS [TIMEOUT_MS]\n");
        return 3;
    }
    long timeout_ms = argc == 3 ? strtol(argv[2], NULL, 10) : 1500;
    struct sockaddr_in to = {.sin_family = AF_INET};
    if (inet_pton(AF_INET, argv[1], &to.sin_addr) != 1 || timeout_ms <= 0) {
        fprintf(stderr, "ping-dgram: bad address or timeout\n");
        return 3;
    }
    int fd = socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
    if (fd < 0) {
        fprintf(stderr, "ping-dgram: ICMP datagram socket: %s\n", strerror(errno));
        return 2;
    }
    // Echo request; the kernel fills in the identifier and the checksum.
    unsigned char req[16] = {8, 0, 0, 0, 0, 0, 0, 1, 'l', 'a', 'b', 'p', 'r', 'o', 'b', 'e'};
    if (sendto(fd, req, sizeof req, 0, (struct sockaddr *)&to, sizeof to) < 0) {
        fprintf(stderr, "ping-dgram: send: %s\n", strerror(errno));
        close(fd);
        return 1;
    }
    long deadline = now_ms() + timeout_ms;
    for (long left; (left = deadline - now_ms()) > 0;) {
        struct pollfd p = {.fd = fd, .events = POLLIN};
        if (poll(&p, 1, (int)left) <= 0) break;
        unsigned char buf[128];
        struct sockaddr_in from;
        socklen_t len = sizeof from;
        ssize_t n = recvfrom(fd, buf, sizeof buf, 0, (struct sockaddr *)&from, &len);
        if (n < 0) break;  // an ICMP error (unreachable) ends the wait
        if (n >= 1 && buf[0] == 0 && from.sin_addr.s_addr == to.sin_addr.s_addr) {
            close(fd);
            return 0;
        }
    }
    close(fd);
    return 1;
}
