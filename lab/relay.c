// Delay relay for the lab: joins two tun (layer 3) or tap (layer 2) devices
// that live in two different network namespaces and carries every packet
// across after a fixed one-way delay. The kernel here has no netem, so this
// is how a slow link (radio, VPN) gets its latency.
//
//   relay [--tap] [--delay-ms N] [--queue N] NETNS_A DEV_A NETNS_B DEV_B
//
// NETNS_* are paths such as /run/netns/vuvi-lab-station. The devices are
// created by the relay and vanish with it (or with their namespace). It prints
// "ready" on standard output once both devices exist, then runs until killed
// or until either device goes away.
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

// Large enough for a 1500-byte MTU frame with its Ethernet header; the lab
// never raises the MTU and tun without vnet headers does no offloading.
#define SLOT_BYTES 2048

struct packet {
    uint64_t due_ns;
    uint16_t len;
    unsigned char data[SLOT_BYTES];
};

// One direction of the link: a FIFO ring. With a constant delay the packet
// due first is always the oldest, so no heap is needed.
struct lane {
    int in_fd, out_fd;
    struct packet *ring;
    size_t cap, head, count;
    uint64_t dropped;
};

static volatile sig_atomic_t stop_flag = 0;
static void on_signal(int sig) { (void)sig; stop_flag = 1; }

static uint64_t now_ns(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec;
}

static void die(const char *what) {
    fprintf(stderr, "relay: %s: %s\n", what, strerror(errno));
    exit(1);
}

static int open_device(const char *netns_path, const char *name, int tap) {
    int ns = open(netns_path, O_RDONLY | O_CLOEXEC);
    if (ns < 0) die(netns_path);
    if (setns(ns, CLONE_NEWNET) != 0) die("setns");
    close(ns);
    int fd = open("/dev/net/tun", O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) die("/dev/net/tun");
    struct ifreq ifr;
    memset(&ifr, 0, sizeof ifr);
    ifr.ifr_flags = (short)((tap ? IFF_TAP : IFF_TUN) | IFF_NO_PI);
    if (strlen(name) >= IFNAMSIZ) {
        fprintf(stderr, "relay: device name too long: %s\n", name);
        exit(2);
    }
    strncpy(ifr.ifr_name, name, IFNAMSIZ - 1);
    if (ioctl(fd, TUNSETIFF, &ifr) != 0) die(name);
    return fd;
}

// Reads every packet waiting on the lane's input. Returns -1 when the device
// is gone (its namespace was deleted), 0 otherwise.
static int take_in(struct lane *l, uint64_t delay_ns) {
    for (;;) {
        unsigned char scratch[SLOT_BYTES];
        unsigned char *buf = scratch;
        struct packet *slot = NULL;
        if (l->count < l->cap) {
            slot = &l->ring[(l->head + l->count) % l->cap];
            buf = slot->data;
        }
        ssize_t n = read(l->in_fd, buf, SLOT_BYTES);
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) return 0;
            return -1;
        }
        if (n == 0) return -1;
        if (slot == NULL) {  // queue full: drop, as a congested link would
            l->dropped++;
            continue;
        }
        slot->len = (uint16_t)n;
        slot->due_ns = now_ns() + delay_ns;
        l->count++;
    }
}

// Writes every packet whose time has come. Returns -1 when the device is gone.
static int give_out(struct lane *l, uint64_t now) {
    while (l->count > 0) {
        struct packet *p = &l->ring[l->head];
        if (p->due_ns > now) return 0;
        ssize_t n = write(l->out_fd, p->data, p->len);
        // A full device queue or a down link loses the packet, nothing more.
        if (n < 0 && errno != EAGAIN && errno != EINTR && errno != EIO && errno != ENOBUFS
            && errno != EINVAL) return -1;
        l->head = (l->head + 1) % l->cap;
        l->count--;
    }
    return 0;
}

static void usage(void) {
    fprintf(stderr, "usage: relay [--tap] [--delay-ms N] [--queue N] NETNS_A DEV_A NETNS_B DEV_B\n");
    exit(2);
}

int main(int argc, char **argv) {
    int tap = 0;
    long delay_ms = 0, queue = 4096;
    int i = 1;
    for (; i < argc && strncmp(argv[i], "--", 2) == 0; i++) {
        if (strcmp(argv[i], "--tap") == 0) tap = 1;
        else if (strcmp(argv[i], "--delay-ms") == 0 && i + 1 < argc) delay_ms = strtol(argv[++i], NULL, 10);
        else if (strcmp(argv[i], "--queue") == 0 && i + 1 < argc) queue = strtol(argv[++i], NULL, 10);
        else usage();
    }
    if (argc - i != 4 || delay_ms < 0 || delay_ms > 10000 || queue < 16 || queue > 65536) usage();

    int fd_a = open_device(argv[i], argv[i + 1], tap);
    int fd_b = open_device(argv[i + 2], argv[i + 3], tap);

    struct lane lanes[2] = {
        {.in_fd = fd_a, .out_fd = fd_b, .cap = (size_t)queue},
        {.in_fd = fd_b, .out_fd = fd_a, .cap = (size_t)queue},
    };
    for (int k = 0; k < 2; k++) {
        lanes[k].ring = calloc(lanes[k].cap, sizeof(struct packet));
        if (!lanes[k].ring) die("calloc");
    }

    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_signal;
    sigaction(SIGTERM, &sa, NULL);
    sigaction(SIGINT, &sa, NULL);
    sigaction(SIGHUP, &sa, NULL);

    printf("ready\n");
    fflush(stdout);

    const uint64_t delay_ns = (uint64_t)delay_ms * 1000000ull;
    while (!stop_flag) {
        uint64_t now = now_ns();
        for (int k = 0; k < 2; k++)
            if (give_out(&lanes[k], now) < 0) goto gone;

        // Sleep until the next packet is due or more input arrives.
        uint64_t next = UINT64_MAX;
        for (int k = 0; k < 2; k++)
            if (lanes[k].count > 0 && lanes[k].ring[lanes[k].head].due_ns < next)
                next = lanes[k].ring[lanes[k].head].due_ns;
        struct timespec ts, *tsp = NULL;
        if (next != UINT64_MAX) {
            uint64_t wait = next > now ? next - now : 0;
            ts.tv_sec = (time_t)(wait / 1000000000ull);
            ts.tv_nsec = (long)(wait % 1000000000ull);
            tsp = &ts;
        }
        struct pollfd pfd[2] = {{.fd = fd_a, .events = POLLIN}, {.fd = fd_b, .events = POLLIN}};
        int r = ppoll(pfd, 2, tsp, NULL);
        if (r < 0) {
            if (errno == EINTR) continue;
            die("ppoll");
        }
        for (int k = 0; k < 2; k++) {
            if (pfd[k].revents & (POLLERR | POLLHUP | POLLNVAL)) goto gone;
            if ((pfd[k].revents & POLLIN) && take_in(&lanes[k], delay_ns) < 0) goto gone;
        }
    }
    return 0;
gone:
    fprintf(stderr, "relay: a device went away; stopping\n");
    return 0;
}
