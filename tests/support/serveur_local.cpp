/*
 * Binds the port at construction, so that addresses can be built before anything listens, then
 * serves from a thread that the destructor stops and joins.
 */
#include "support/serveur_local.hpp"

#include <chrono>

namespace dorvane::test {

ServeurLocal::ServeurLocal() { port_ = serveur_.bind_to_any_port("127.0.0.1"); }

ServeurLocal::~ServeurLocal() {
  serveur_.stop();
  if (fil_.joinable()) fil_.join();
}

void ServeurLocal::demarrer() {
  fil_ = std::thread([this] { serveur_.listen_after_bind(); });
  // Gives up after 10,000 waits rather than hanging.
  for (int attente = 0; attente < 10000 && !serveur_.is_running(); ++attente)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::string ServeurLocal::url(const std::string& chemin) const {
  return "http://127.0.0.1:" + std::to_string(port_) + chemin;
}

}  // namespace dorvane::test
