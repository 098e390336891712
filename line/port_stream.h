// The caller on a byte stream: a socket (raw, or still carrying telnet), or
// a pair of pipes. Also the base of the lines the door connects or accepts.
#pragma once
#include <functional>
#include <memory>

#include "line/line_port.h"
#include "line/telnet_codec.h"

namespace parlance {

struct StreamOptions {
  bool telnet = false;  // the stream carries the telnet protocol
};

class StreamPort : public LinePort {
 public:
  // Descriptors that are already open (fd:N, telnet-fd:N, standard input
  // and output). Init fails when in_fd is not open.
  StreamPort(int in_fd, int out_fd, StreamOptions options);
  ~StreamPort() override;

  bool Init() override;
  void Deinit() override;
  void SetBaud(uint16_t) override {}
  bool Carrier() override;
  void SetDtr(bool raise) override;  // lowering it ends the connection
  void FlushOutput() override;
  void PurgeOutput() override;
  bool NeedsCarrierPolling() const override { return false; }
  bool HasDtr() const override { return false; }
  // While Init waits for the line (a caller to connect, a connection to be
  // answered), `serve` runs whenever `fd` turns readable: the operator's
  // console sockets, so `parlance-console list` is answered meanwhile.
  void ServeWhileWaiting(int fd, std::function<void()> serve) {
    serve_fd_ = fd;
    serve_ = std::move(serve);
  }

 protected:
  explicit StreamPort(StreamOptions options);
  // Takes the open descriptors into use: close-on-exec, socket options for
  // interactive echo, a telnet codec when asked for.
  bool Start(int in_fd, int out_fd);
  // Writes what the telnet codec has waiting (negotiation, answers).
  void SendTelnetOutgoing();
  void Decode(std::string_view wire, std::string& rx) override;
  void Encode(std::string_view bytes, std::string& wire) override;

  StreamOptions options_;
  std::unique_ptr<TelnetCodec> telnet_;
  int serve_fd_ = -1;
  std::function<void()> serve_;

 private:
  void RestoreSocketOptions();
  int adopted_in_ = -1;
  int adopted_out_ = -1;
  bool tcp_ = false;
  // The socket options as found, put back when the door lets go, since the
  // BBS may go on using the same socket.
  int saved_nodelay_ = -1;
  int saved_lowat_ = -1;
};

}  // namespace parlance
