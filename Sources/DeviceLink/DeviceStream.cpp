/*
 * Connects to a Unix domain socket and offers coroutine reads of an exact byte count, writes, and
 * a switch to TLS on the open connection. DeviceStream is the handle callers hold; it forwards to
 * a StreamReader, which its own socket callbacks keep alive while they are outstanding. Incoming
 * chunks flow from a receive loop into a buffer, through OpenSSL once TLS is on, and a waiting
 * read completes when the buffer holds enough. Outgoing bytes, the caller's and the TLS layer's,
 * share one queue and so leave in order. This state has no lock and must be used from one thread.
 */
#include "DeviceLink/DeviceStream.h"

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/un.h>

#include <array>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>
#include <deque>
#include <optional>
#include <string_view>
#include <utility>

namespace velloray::devicelink {

using core::fail;
using core::Result;

namespace {

// Makes an awaited operation return a tuple that starts with its error code instead of throwing.
// For a timer, an empty code means the deadline passed and a set code means the wait was
// cancelled.
constexpr auto kNoThrow = asio::experimental::as_tuple(asio::use_awaitable);

// Sets a deadline `timeout` from now, saturating instead of overflowing the clock.
void armTimer(asio::steady_timer& timer, Duration timeout) {
  using Clock = asio::steady_timer::clock_type;
  const auto now = Clock::now();
  const auto room = std::chrono::duration_cast<Duration>(Clock::time_point::max() - now);
  // Compared before adding, because now + timeout could overflow. Duration::max() is at least as
  // large as the room left and becomes the clock's last time point, in effect no deadline; five
  // seconds is far below it and gives now + 5 s.
  if (timeout >= room) {
    timer.expires_at(Clock::time_point::max());
  } else {
    timer.expires_at(now + std::chrono::duration_cast<Clock::duration>(timeout));
  }
}

// A one-shot completion a coroutine can wait for: the waiter sleeps on `timer` (until a deadline,
// or for ever), and whoever completes sets `outcome` and cancels the sleep. Everything happens on
// one thread, so no lock is needed.
template <class T>
struct Signal {
  explicit Signal(const asio::any_io_executor& executor) : timer(executor) {}
  // The first completion wins and later ones are ignored. The outcome is stored before the cancel
  // so that the woken coroutine finds it. cancel() wakes only a wait that has already begun, so a
  // waiter whose signal may complete earlier has to test outcome before sleeping, as write() and
  // startTLS() do.
  void complete(T value) {
    if (outcome)
      return;
    outcome.emplace(std::move(value));
    timer.cancel();
  }
  asio::steady_timer timer;
  std::optional<T> outcome;
};

// The text OpenSSL gives for its earliest queued error (its error texts never carry key
// material), or `fallback` when nothing is queued. Clears the thread's error queue.
std::string takeTLSErrorText(std::string_view fallback) {
  // ERR_get_error() removes the entry it returns, so the code has to be fetched before the rest of
  // the queue is cleared.
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0)
    return std::string(fallback);
  std::array<char, 256> text{};
  ERR_error_string_n(code, text.data(), text.size());
  return text.data();
}

struct ContextFree {
  void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};
using ContextPtr = std::unique_ptr<SSL_CTX, ContextFree>;
struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;

// Takes the place of OpenSSL's default callback, which would prompt on the terminal for the
// passphrase of an encrypted PEM block and hold up the thread.
int refusePassphrase(char*, int, int, void*) { return 0; }

// The client context for the device's TLS: what the device speaks, not what a web client would
// accept. Security level 0 comes first, because Debian's default level refuses TLS 1.0/1.1 and
// the SHA-1-signed certificates that pairing records may hold, already when they are loaded.
Result<ContextPtr, DeviceLinkError> makeClientContext(const Bytes& certificatePEM,
                                                      const Bytes& privateKeyPEM) {
  // An error left on this thread by earlier OpenSSL work would otherwise be reported as the reason
  // for a failure here.
  ERR_clear_error();
  ContextPtr context(SSL_CTX_new(TLS_client_method()));
  if (!context)
    return fail(DeviceLinkError::tlsFailed(takeTLSErrorText("no TLS context")));
  SSL_CTX_set_security_level(context.get(), 0);
  // Set explicitly because a system-wide OpenSSL configuration can give new contexts a higher
  // minimum version.
  if (SSL_CTX_set_min_proto_version(context.get(), TLS1_VERSION) != 1) {
    return fail(DeviceLinkError::tlsFailed(takeTLSErrorText("TLS 1.0 is not available")));
  }
  SSL_CTX_set_verify(context.get(), SSL_VERIFY_NONE, nullptr);

  BioPtr certificates(
      BIO_new_mem_buf(certificatePEM.data(), static_cast<int>(certificatePEM.size())));
  if (!certificates)
    return fail(DeviceLinkError::tlsFailed(takeTLSErrorText("out of memory")));
  X509* leaf = PEM_read_bio_X509(certificates.get(), nullptr, refusePassphrase, nullptr);
  if (leaf == nullptr) {
    return fail(DeviceLinkError::tlsFailed(
        takeTLSErrorText("the host certificate is not a PEM certificate")));
  }
  // The context takes its own reference to the certificate, so ours is released whether or not the
  // call succeeded.
  const int used = SSL_CTX_use_certificate(context.get(), leaf);
  X509_free(leaf);
  if (used != 1)
    return fail(DeviceLinkError::tlsFailed(takeTLSErrorText("certificate refused")));
  // The rest of the PEM text, in file order, is the chain presented after the leaf.
  while (X509* next = PEM_read_bio_X509(certificates.get(), nullptr, refusePassphrase, nullptr)) {
    // Unlike the call for the leaf, add0 takes over our reference on success. The certificate may
    // be freed here only on failure; freeing it after a success would leave the context with a
    // dangling pointer.
    if (SSL_CTX_add0_chain_cert(context.get(), next) != 1) {
      X509_free(next);
      return fail(DeviceLinkError::tlsFailed(takeTLSErrorText("certificate chain refused")));
    }
  }
  ERR_clear_error();  // the end of the PEM text is reported as an error; it is not one here

  BioPtr keyText(BIO_new_mem_buf(privateKeyPEM.data(), static_cast<int>(privateKeyPEM.size())));
  if (!keyText)
    return fail(DeviceLinkError::tlsFailed(takeTLSErrorText("out of memory")));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(keyText.get(), nullptr, refusePassphrase, nullptr);
  if (key == nullptr) {
    return fail(DeviceLinkError::tlsFailed(
        takeTLSErrorText("the host private key is not a PEM private key")));
  }
  // Loaded after the certificate on purpose: OpenSSL then also checks that the two belong together
  // and refuses a key that doesn't match. The context holds its own reference, so ours is released
  // either way.
  const int keyUsed = SSL_CTX_use_PrivateKey(context.get(), key);
  EVP_PKEY_free(key);
  if (keyUsed != 1) {
    return fail(DeviceLinkError::tlsFailed(takeTLSErrorText("private key refused")));
  }
  return context;
}

}  // namespace

// The connection's inbound side and its TLS filter. It keeps reading raw bytes from the socket;
// once TLS is on they pass through OpenSSL's memory BIOs before they reach the buffer, so bytes
// buffered before the upgrade stay readable in plain form.
class StreamReader : public std::enable_shared_from_this<StreamReader> {
 public:
  explicit StreamReader(DeviceStream::Socket socket) : m_socket(std::move(socket)) {}
  StreamReader(const StreamReader&) = delete;
  StreamReader& operator=(const StreamReader&) = delete;
  ~StreamReader() {
    if (m_ssl != nullptr)
      SSL_free(m_ssl);  // frees both BIOs
  }

  // Separate from the constructor because receive() calls shared_from_this(), which works only
  // once a shared_ptr owns the object.
  void start() { receive(); }

  asio::awaitable<Result<Bytes, DeviceLinkError>> request(std::size_t count, Duration timeout,
                                                          std::string what);
  asio::awaitable<Result<void, DeviceLinkError>> write(Bytes bytes);
  asio::awaitable<Result<void, DeviceLinkError>> startTLS(ContextPtr context, Duration timeout);

  // Can be called repeatedly: a closed socket is left alone and the first failure is kept. Closing
  // also aborts the outstanding socket read, whose callback then ends the receive loop and lets go
  // of its reference to this object.
  void close() {
    closeSocket();
    markFailed(DeviceLinkError::connectionClosed());
  }

  // Turns true when startTLS() creates the SSL object, which is before the handshake has finished.
  [[nodiscard]] bool isEncrypted() const { return m_ssl != nullptr; }

 private:
  using ReadSignal = Signal<Result<Bytes, DeviceLinkError>>;
  using DoneSignal = Signal<Result<void, DeviceLinkError>>;
  struct Pending {
    std::size_t count = 0;
    std::shared_ptr<ReadSignal> signal;
    std::uint64_t generation = 0;
  };
  struct Outgoing {
    Bytes bytes;
    std::shared_ptr<DoneSignal> done;  // null for bytes the TLS layer sends on its own
  };

  [[nodiscard]] std::size_t buffered() const { return m_buffer.size() - m_consumed; }

  // The caller must have checked that buffered() >= count. With 10 bytes stored, take(4) returns
  // the first four and moves m_consumed to 4, leaving 6; take(6) reaches the end and resets both.
  // Moving an offset avoids shifting the remaining bytes on each read.
  Bytes take(std::size_t count) {
    Bytes out(m_buffer.begin() + static_cast<std::ptrdiff_t>(m_consumed),
              m_buffer.begin() + static_cast<std::ptrdiff_t>(m_consumed + count));
    m_consumed += count;
    if (m_consumed == m_buffer.size()) {
      m_buffer.clear();  // keeps the storage for what arrives next
      m_consumed = 0;
    }
    return out;
  }

  // Only one socket read may be outstanding, because each one fills the same m_chunk. The next is
  // started by onReceived() after the chunk has been copied out.
  void receive() {
    m_socket.async_read_some(asio::buffer(m_chunk),
                             [self = shared_from_this()](std::error_code error, std::size_t size) {
                               self->onReceived(error, size);
                             });
  }

  void onReceived(std::error_code error, std::size_t size) {
    if (error) {
      // Closed by the peer, by usbmuxd or by ourselves; or broken.
      markFailed(DeviceLinkError::connectionClosed());
      closeSocket();
      return;
    }
    if (m_ssl != nullptr) {
      // A memory BIO grows as needed, so it takes the whole chunk in one call.
      BIO_write(SSL_get_rbio(m_ssl), m_chunk.data(), static_cast<int>(size));
      advanceTLS();
    } else {
      m_buffer.insert(m_buffer.end(), m_chunk.begin(),
                      m_chunk.begin() + static_cast<std::ptrdiff_t>(size));
    }
    satisfyPending();
    // advanceTLS() may have closed the socket, in which case the loop ends here.
    if (m_socket.is_open())
      receive();
  }

  // A read completes only with its full count. If it asks for 4 bytes and 3 arrive, it keeps
  // waiting; when 5 more arrive it gets its 4 and the other 4 stay buffered for the next read.
  void satisfyPending() {
    if (m_pending && buffered() >= m_pending->count) {
      Pending done = std::move(*m_pending);
      m_pending.reset();
      done.signal->complete(take(done.count));
    }
  }

  // The first cause is kept: after tlsFailed, the aborted socket read also reports
  // connectionClosed, but later reads still see the TLS error. Queued writes are not completed
  // here; they end through onWritten().
  void markFailed(DeviceLinkError error) {
    if (!m_failure)
      m_failure = std::move(error);
    if (m_pending) {
      Pending done = std::move(*m_pending);
      m_pending.reset();
      done.signal->complete(fail(*m_failure));
    }
    if (m_handshake) {
      auto handshake = std::move(m_handshake);
      handshake->complete(fail(*m_failure));
    }
  }

  // Errors are ignored because the peer may already be gone and there is nothing left to undo.
  void closeSocket() {
    if (!m_socket.is_open())
      return;
    std::error_code ignored;
    m_socket.shutdown(asio::socket_base::shutdown_both, ignored);
    m_socket.close(ignored);
  }

  // Runs the handshake, then decrypts everything that has arrived into the buffer.
  void advanceTLS() {
    // SSL_get_error() also looks at the thread's error queue, so a leftover entry could make a
    // plain "need more data" look like a fatal error.
    ERR_clear_error();
    if (!m_handshakeDone) {
      const int result = SSL_do_handshake(m_ssl);
      // Sent before the result is examined, because an unfinished handshake also produces output.
      // The first call creates the client hello and returns with SSL_ERROR_WANT_READ; without this
      // flush the device would never see it.
      flushTLSOutput();
      if (result != 1) {
        const int reason = SSL_get_error(m_ssl, result);
        if (reason != SSL_ERROR_WANT_READ && reason != SSL_ERROR_WANT_WRITE)
          tlsBroken();
        return;
      }
      // Execution continues into the read loop, since the chunk that completed the handshake may
      // already contain application data.
      m_handshakeDone = true;
      if (m_handshake) {
        auto handshake = std::move(m_handshake);
        handshake->complete({});
      }
    }
    std::array<std::uint8_t, 16384> plain{};
    // Reads until OpenSSL asks for more input. One chunk can hold several TLS records, and data
    // left inside OpenSSL would sit there until the next socket read happened to arrive.
    for (;;) {
      const int result = SSL_read(m_ssl, plain.data(), static_cast<int>(plain.size()));
      if (result > 0) {
        m_buffer.insert(m_buffer.end(), plain.begin(), plain.begin() + result);
        continue;
      }
      const int reason = SSL_get_error(m_ssl, result);
      if (reason == SSL_ERROR_WANT_READ)
        break;
      flushTLSOutput();
      if (reason == SSL_ERROR_ZERO_RETURN) {  // the peer ended the session
        markFailed(DeviceLinkError::connectionClosed());
        closeSocket();
      } else {
        tlsBroken();
      }
      return;
    }
    // Reading can itself create output, such as the answer to a TLS 1.3 key update.
    flushTLSOutput();
  }

  void tlsBroken() {
    // The reason comes from the thread's error queue, so nothing may clear that queue between the
    // failing OpenSSL call and this one.
    markFailed(DeviceLinkError::tlsFailed(takeTLSErrorText("the TLS session failed")));
    closeSocket();
  }

  // Everything the TLS layer has produced for the wire so far.
  Bytes drainTLSOutput() {
    BIO* output = SSL_get_wbio(m_ssl);
    Bytes bytes;
    while (BIO_ctrl_pending(output) > 0) {
      const std::size_t start = bytes.size();
      bytes.resize(start + BIO_ctrl_pending(output));
      const int got =
          BIO_read(output, bytes.data() + start, static_cast<int>(bytes.size() - start));
      bytes.resize(start + static_cast<std::size_t>(got > 0 ? got : 0));
      if (got <= 0)
        break;
    }
    return bytes;
  }

  void flushTLSOutput() {
    Bytes bytes = drainTLSOutput();
    if (!bytes.empty())
      enqueue(std::move(bytes), nullptr);
  }

  // async_write may send its bytes in several steps, so a second one started meanwhile could mix
  // its bytes into the first. While m_writing is set, new items just wait in the queue.
  void enqueue(Bytes bytes, std::shared_ptr<DoneSignal> done) {
    m_outgoing.push_back(Outgoing{std::move(bytes), std::move(done)});
    if (!m_writing)
      writeNext();
  }

  void writeNext() {
    if (m_outgoing.empty())
      return;
    m_writing = true;
    asio::async_write(m_socket, asio::buffer(m_outgoing.front().bytes),
                      [self = shared_from_this()](std::error_code error, std::size_t) {
                        self->onWritten(error);
                      });
  }

  void onWritten(std::error_code error) {
    m_writing = false;
    if (error) {
      // Nothing queued after a failed write can reach the peer intact.
      auto broken = std::move(m_outgoing);
      // A moved-from deque has unspecified contents, so it is emptied explicitly before the
      // waiters are told.
      m_outgoing.clear();
      for (auto& item : broken) {
        if (item.done)
          item.done->complete(fail(DeviceLinkError::connectionClosed()));
      }
      return;
    }
    // The signal is taken out before its item is removed. Completion means the socket accepted the
    // bytes, not that the peer has read them.
    auto done = std::move(m_outgoing.front().done);
    m_outgoing.pop_front();
    if (done)
      done->complete({});
    // With an empty queue this returns and leaves m_writing false, so the next enqueue() starts
    // the chain again.
    writeNext();
  }

  DeviceStream::Socket m_socket;
  std::array<std::uint8_t, 16384> m_chunk{};
  Bytes m_buffer;
  std::size_t m_consumed = 0;
  std::optional<Pending> m_pending;
  std::uint64_t m_generation = 0;
  std::optional<DeviceLinkError> m_failure;
  std::shared_ptr<DoneSignal> m_handshake;
  // The running async_write points into the front item's bytes, so that item stays queued until
  // onWritten(). Appending to a deque leaves its existing elements in place.
  std::deque<Outgoing> m_outgoing;
  bool m_writing = false;
  SSL* m_ssl = nullptr;
  bool m_handshakeDone = false;
};

asio::awaitable<Result<Bytes, DeviceLinkError>> StreamReader::request(std::size_t count,
                                                                      Duration timeout,
                                                                      std::string what) {
  auto self = shared_from_this();
  // Bytes that arrived before a failure can still be read.
  if (buffered() >= count)
    co_return take(count);
  if (m_failure)
    co_return fail(*m_failure);
  // There is room for one waiting read. A second one takes its place, and the older caller is
  // woken with an error instead of being left asleep.
  if (m_pending) {
    Pending older = std::move(*m_pending);
    m_pending.reset();
    older.signal->complete(fail(DeviceLinkError::malformedReply("overlapping reads")));
  }
  auto signal = std::make_shared<ReadSignal>(m_socket.get_executor());
  const std::uint64_t generation = ++m_generation;
  m_pending = Pending{count, signal, generation};
  armTimer(signal->timer, timeout);
  auto waited = co_await signal->timer.async_wait(kNoThrow);
  // The outcome is tested before the timer's result, so data that arrived just as the deadline
  // passed is still delivered.
  if (signal->outcome)
    co_return std::move(*signal->outcome);
  // The deadline passed (or the waiting task was cancelled). Only this read fails; the generation
  // check keeps a newer read untouched.
  if (m_pending && m_pending->generation == generation)
    m_pending.reset();
  // An empty code means the timer ran out. A set code without an outcome means the waiting task
  // was cancelled, which is reported as connectionClosed. Neither path consumes anything: bytes
  // that arrived for the failed read stay buffered for the next one.
  if (!std::get<0>(waited))
    co_return fail(DeviceLinkError::timedOut(std::move(what)));
  co_return fail(DeviceLinkError::connectionClosed());
}

asio::awaitable<Result<void, DeviceLinkError>> StreamReader::write(Bytes bytes) {
  auto self = shared_from_this();
  if (!m_socket.is_open())
    co_return fail(DeviceLinkError::connectionClosed());
  auto done = std::make_shared<DoneSignal>(m_socket.get_executor());
  // Writes have no deadline; the wait ends when onWritten() completes the signal or the task is
  // cancelled.
  done->timer.expires_at(asio::steady_timer::time_point::max());
  if (m_ssl != nullptr) {
    // Application data cannot be encrypted before the handshake is finished, so a write made
    // during it is refused rather than queued.
    if (!m_handshakeDone)
      co_return fail(DeviceLinkError::connectionClosed());
    ERR_clear_error();
    std::size_t written = 0;
    const int result = SSL_write_ex(m_ssl, bytes.data(), bytes.size(), &written);
    // The output side is a growing memory BIO and never fills up, so anything but a complete write
    // means that the session is unusable.
    if (result != 1 || written != bytes.size()) {
      tlsBroken();
      co_return fail(DeviceLinkError::connectionClosed());
    }
    // Drained right after encrypting, so records enter the queue in the order in which they were
    // produced, which the receiver needs to decrypt them.
    enqueue(drainTLSOutput(), done);
  } else {
    if (bytes.empty())
      co_return Result<void, DeviceLinkError>{};
    enqueue(std::move(bytes), done);
  }
  if (!done->outcome) {
    auto waited = co_await done->timer.async_wait(kNoThrow);
    (void)waited;
  }
  if (done->outcome)
    co_return std::move(*done->outcome);
  co_return fail(DeviceLinkError::connectionClosed());  // the waiting task was cancelled
}

asio::awaitable<Result<void, DeviceLinkError>> StreamReader::startTLS(ContextPtr context,
                                                                      Duration timeout) {
  auto self = shared_from_this();
  if (m_failure)
    co_return fail(*m_failure);
  // m_ssl stays set after a failed or timed-out handshake too, so a stream gets one attempt at
  // TLS.
  if (m_ssl != nullptr)
    co_return fail(DeviceLinkError::tlsFailed("the session is already encrypted"));
  ERR_clear_error();
  // The SSL object holds its own reference to the context, which can therefore be released when
  // this coroutine ends.
  m_ssl = SSL_new(context.get());
  if (m_ssl == nullptr)
    co_return fail(DeviceLinkError::tlsFailed(takeTLSErrorText("no TLS session")));
  BIO* input = BIO_new(BIO_s_mem());
  BIO* output = BIO_new(BIO_s_mem());
  if (input == nullptr || output == nullptr) {
    // BIO_free() accepts null, so it doesn't matter which of the two allocations failed.
    BIO_free(input);
    BIO_free(output);
    co_return fail(DeviceLinkError::tlsFailed(takeTLSErrorText("out of memory")));
  }
  // Ownership of both BIOs passes to the SSL object here; from now on SSL_free() releases them.
  SSL_set_bio(m_ssl, input, output);
  SSL_set_connect_state(m_ssl);  // a client; no server name is set, so none is sent

  auto handshake = std::make_shared<DoneSignal>(m_socket.get_executor());
  // Registered before advanceTLS(), so that a handshake failing within that very call finds the
  // signal to complete. The outcome is then tested before the wait, because the cancel would
  // already have happened.
  m_handshake = handshake;
  armTimer(handshake->timer, timeout);
  advanceTLS();  // sends the client hello
  satisfyPending();
  if (!handshake->outcome) {
    auto waited = co_await handshake->timer.async_wait(kNoThrow);
    if (!handshake->outcome) {
      // Withdraws the signal, because nobody waits for it any more.
      if (m_handshake == handshake)
        m_handshake.reset();
      if (!std::get<0>(waited))
        co_return fail(DeviceLinkError::timedOut("encrypted session"));
      co_return fail(DeviceLinkError::connectionClosed());
    }
  }
  co_return std::move(*handshake->outcome);
}

// DeviceStream

DeviceStream::DeviceStream(std::shared_ptr<StreamReader> reader) : m_reader(std::move(reader)) {}

// The outstanding socket read holds a reference to the reader, so dropping m_reader alone would
// leave the receive loop running; closing the socket ends it.
DeviceStream::~DeviceStream() { m_reader->close(); }

std::shared_ptr<DeviceStream> DeviceStream::adopt(Socket socket) {
  auto reader = std::make_shared<StreamReader>(std::move(socket));
  // Reading begins at once, before anybody asks for data; early bytes collect in the buffer.
  reader->start();
  return std::make_shared<DeviceStream>(std::move(reader));
}

asio::awaitable<Result<std::shared_ptr<DeviceStream>, DeviceLinkError>> DeviceStream::connect(
    std::string unixSocket, Duration timeout) {
  using namespace asio::experimental::awaitable_operators;
  auto executor = co_await asio::this_coro::executor;
  // sun_path must also hold the terminating null. On Linux it has 108 bytes, so a path of 107
  // characters passes and one of 108 is refused here, before asio's endpoint would throw.
  if (unixSocket.size() >= sizeof(sockaddr_un::sun_path)) {
    co_return fail(DeviceLinkError::usbmuxdUnavailable(
        std::make_error_code(std::errc::filename_too_long).message()));
  }
  Socket socket(executor);
  asio::steady_timer deadline(executor);
  armTimer(deadline, timeout);
  auto connecting =
      socket.async_connect(asio::local::stream_protocol::endpoint(unixSocket), kNoThrow);
  auto waiting = deadline.async_wait(kNoThrow);
  // Whichever finishes first cancels the other: index 0 is the connect, index 1 the deadline. The
  // operator waits for the first operation that doesn't throw, and kNoThrow makes a refused
  // connection count as finished, so it is reported at once and not after the timeout.
  auto winner = co_await (std::move(connecting) || std::move(waiting));
  if (winner.index() == 1) {
    co_return fail(
        DeviceLinkError::usbmuxdUnavailable(std::make_error_code(std::errc::timed_out).message()));
  }
  const std::error_code error = std::get<0>(std::get<0>(winner));
  if (error)
    co_return fail(DeviceLinkError::usbmuxdUnavailable(error.message()));
  co_return adopt(std::move(socket));
}

asio::awaitable<Result<void, DeviceLinkError>> DeviceStream::write(Bytes bytes) {
  // The local reference keeps the reader alive if this DeviceStream is destroyed while the
  // coroutine is suspended.
  auto reader = m_reader;
  auto written = co_await reader->write(std::move(bytes));
  co_return written;
}

asio::awaitable<Result<Bytes, DeviceLinkError>> DeviceStream::read(std::int64_t count,
                                                                   Duration timeout,
                                                                   std::string what) {
  // Tested before the cast, which would turn -1 into an enormous size. A count of zero or less
  // returns no bytes without looking at the connection, even a failed one.
  if (count < 1)
    co_return Bytes{};
  auto reader = m_reader;
  auto bytes = co_await reader->request(static_cast<std::size_t>(count), timeout, std::move(what));
  co_return bytes;
}

asio::awaitable<Result<void, DeviceLinkError>> DeviceStream::startTLS(Bytes certificatePEM,
                                                                      Bytes privateKeyPEM,
                                                                      Duration handshakeTimeout) {
  auto context = makeClientContext(certificatePEM, privateKeyPEM);
  // The key is now inside OpenSSL; this copy is not needed any more.
  OPENSSL_cleanse(privateKeyPEM.data(), privateKeyPEM.size());
  // Checked only after the key copy has been wiped, so a rejected certificate or key doesn't skip
  // the wipe.
  if (!context)
    co_return fail(context.error());
  auto reader = m_reader;
  auto started = co_await reader->startTLS(std::move(*context), handshakeTimeout);
  co_return started;
}

void DeviceStream::close() { m_reader->close(); }

bool DeviceStream::isEncrypted() const { return m_reader->isEncrypted(); }

}  // namespace velloray::devicelink
