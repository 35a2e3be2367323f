// Scripted end-to-end timing of the device link against the simulated device on loopback,
// next to the floor this machine sets for the same work.
//
// Measured: a full snapshot of the maximal iPad through TLS, and fetching 300 icons. The floor
// of an operation is the TLS handshakes it needs × the time of one TLS handshake with a client
// certificate (OpenSSL, on a local socket pair) plus its request/reply round trips × the round
// trip of a small message inside TLS. Everything is measured in the same run. Run by hand:
//   build/default/Benchmarks/DeviceLinkEndToEndTiming [repetitions]
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "DeviceLink/DeviceReader.h"
#include "velloray-devicesim/Simulator.h"
#include "velloray-devicesim/TlsIdentity.h"

namespace {

using Clock = std::chrono::steady_clock;
using velloray::devicesim::TlsIdentity;
namespace devicelink = velloray::devicelink;

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The client side as the device link sets it up: TLS 1.0 minimum, security level 0, no
// verification, the pairing record's certificate and key.
SSL_CTX* clientContext(const TlsIdentity& identity) {
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  SSL_CTX_set_security_level(context, 0);
  SSL_CTX_set_min_proto_version(context, TLS1_VERSION);
  SSL_CTX_set_verify(context, SSL_VERIFY_NONE, nullptr);
  BIO* cert = BIO_new_mem_buf(identity.hostCertificatePEM().data(),
                              static_cast<int>(identity.hostCertificatePEM().size()));
  BIO* key = BIO_new_mem_buf(identity.hostPrivateKeyPEM().data(),
                             static_cast<int>(identity.hostPrivateKeyPEM().size()));
  X509* x509 = PEM_read_bio_X509(cert, nullptr, nullptr, nullptr);
  EVP_PKEY* pkey = PEM_read_bio_PrivateKey(key, nullptr, nullptr, nullptr);
  SSL_CTX_use_certificate(context, x509);
  SSL_CTX_use_PrivateKey(context, pkey);
  X509_free(x509);
  EVP_PKEY_free(pkey);
  BIO_free(cert);
  BIO_free(key);
  return context;
}

bool readExact(SSL* ssl, char* buffer, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    std::size_t n = 0;
    if (SSL_read_ex(ssl, buffer + got, size - got, &n) != 1) {
      return false;
    }
    got += n;
  }
  return true;
}

struct Floor {
  double handshakeMs = 0;
  double roundTripMs = 0;
};

// One handshake per fresh socket pair (the device's server context: client certificate
// demanded and checked), then small framed messages echoed inside TLS.
Floor measureFloor(const TlsIdentity& identity, int handshakes, int roundTrips) {
  SSL_CTX* client = clientContext(identity);
  std::vector<double> handshakeTimes;
  Floor floor;
  for (int i = 0; i < handshakes; ++i) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
      std::perror("socketpair");
      std::exit(1);
    }
    SSL* serverSsl = SSL_new(identity.serverContext());
    SSL_set_fd(serverSsl, fds[1]);
    SSL* clientSsl = SSL_new(client);
    SSL_set_fd(clientSsl, fds[0]);
    const bool timeRoundTrips = i == handshakes - 1;
    std::thread server([&] {
      if (SSL_accept(serverSsl) != 1) {
        std::fprintf(stderr, "server handshake failed\n");
        std::exit(1);
      }
      const char ready = 1;
      SSL_write(serverSsl, &ready, 1);  // the client's handshake counts once the server agrees
      if (timeRoundTrips) {
        char frame[256];
        for (int n = 0; n < roundTrips; ++n) {
          if (!readExact(serverSsl, frame, sizeof frame)) {
            std::exit(1);
          }
          SSL_write(serverSsl, frame, sizeof frame);
        }
      }
    });
    const auto start = Clock::now();
    char ready = 0;
    if (SSL_connect(clientSsl) != 1 || !readExact(clientSsl, &ready, 1)) {
      std::fprintf(stderr, "client handshake failed: %s\n",
                   ERR_error_string(ERR_get_error(), nullptr));
      std::exit(1);
    }
    handshakeTimes.push_back(millisecondsSince(start));
    if (timeRoundTrips) {
      char frame[256] = {};
      const auto echoStart = Clock::now();
      for (int n = 0; n < roundTrips; ++n) {
        SSL_write(clientSsl, frame, sizeof frame);
        readExact(clientSsl, frame, sizeof frame);
      }
      floor.roundTripMs = millisecondsSince(echoStart) / roundTrips;
    }
    server.join();
    SSL_free(clientSsl);
    SSL_free(serverSsl);
    ::close(fds[0]);
    ::close(fds[1]);
  }
  SSL_CTX_free(client);
  floor.handshakeMs = median(handshakeTimes);
  return floor;
}

double timeMedian(int repetitions, const std::function<bool()>& operation) {
  std::vector<double> times;
  for (int i = 0; i < repetitions; ++i) {
    const auto start = Clock::now();
    if (!operation()) {
      std::exit(1);
    }
    times.push_back(millisecondsSince(start));
  }
  return median(times);
}

void report(const char* name, double measured, int handshakes, int roundTrips, const Floor& floor) {
  const double floorMs = handshakes * floor.handshakeMs + roundTrips * floor.roundTripMs;
  std::printf("%-28s %9.2f ms   floor %7.2f ms (%d handshakes + %d round trips)   %.2fx\n", name,
              measured, floorMs, handshakes, roundTrips, measured / floorMs);
}

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("velloray-timing-" + std::to_string(::getpid()) +
                                                "-" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(folder);

  auto scenario = velloray::devicesim::loadScenario(VELLORAY_SCENARIOS "/ipad-maximal.json");
  if (!scenario) {
    std::fprintf(stderr, "%s\n", scenario.error().c_str());
    return 1;
  }
  std::vector<std::string> identifiers;
  for (const auto& app : scenario->devices[0].apps) {
    if (identifiers.size() < 300) {
      identifiers.push_back(*app.at("CFBundleIdentifier").asString());
    }
  }
  velloray::devicesim::SimulatorOptions options;
  options.socketPath = folder / "usbmuxd.sock";
  options.scenario = std::move(*scenario);
  auto simulator = velloray::devicesim::Simulator::start(std::move(options));
  if (!simulator) {
    std::fprintf(stderr, "%s\n", simulator.error().c_str());
    return 1;
  }
  ::setenv("VELLORAY_USBMUXD_SOCKET", (folder / "usbmuxd.sock").c_str(), 1);

  const devicelink::BlockingDeviceReader reader;
  const auto devices = reader.attachedDevices();
  if (!devices) {
    std::fprintf(stderr, "%s\n", devices.error().description().c_str());
    return 1;
  }
  const devicelink::AttachedDevice device = devices->front();

  const double snapshot = timeMedian(repetitions, [&] {
    const auto result = reader.snapshot(device);
    if (!result) {
      std::fprintf(stderr, "snapshot: %s\n", result.error().description().c_str());
    }
    return static_cast<bool>(result);
  });
  const double icons = timeMedian(std::max(1, repetitions / 3), [&] {
    const auto result = reader.icons(device, identifiers);
    if (!result || result->size() != identifiers.size()) {
      std::fprintf(stderr, "icons failed\n");
      return false;
    }
    return true;
  });
  const Floor floor = measureFloor((*simulator)->pairing().tls.operator*(), 50, 2000);

  std::printf("TLS handshake with client certificate (socket pair): %.3f ms\n", floor.handshakeMs);
  std::printf("round trip of a small message inside TLS:             %.4f ms\n", floor.roundTripMs);
  // Snapshot: usbmuxd ReadPairRecord, Connect, ReadBUID, two service Connects; lockdown
  // QueryType, StartSession, four GetValue, two StartService; getIconState,
  // getHomeScreenIconMetrics, Browse. TLS on the lockdown tunnel and both service tunnels.
  report("snapshot, maximal iPad", snapshot, 3, 16, floor);
  // Icons: usbmuxd ReadPairRecord, Connect, ReadBUID, one service Connect; lockdown QueryType,
  // StartSession, four GetValue, StartService; 300 getIconPNGData. TLS twice.
  report("300 icons", icons, 2, 11 + static_cast<int>(identifiers.size()), floor);

  (*simulator)->stop();
  std::filesystem::remove_all(folder);
  return 0;
}
