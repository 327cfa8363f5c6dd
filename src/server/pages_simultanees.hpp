#pragma once
// Pages of one plan prepared at once: their visible actions (progress
// publications, usage events) carried out in page order, the memory their
// rasters hold kept within one budget for the whole process, and the memory of
// written rasters kept for the next pages.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace dorvane::serveur {

// The visible actions of `pages` pages prepared at once, carried out as if the
// pages had been prepared one after the other: the actions of the first page
// not yet finished run as they come; those of a later page are held until
// every page before it has finished, then run in the order they came, on the
// thread that finished the page before. After a page that failed, no action of
// a later page ever runs. Actions must not throw.
class ActionsEnOrdre {
 public:
  explicit ActionsEnOrdre(int pages);

  // REQUIRES: 0 <= p < pages; the actions of one page come from one thread at
  // a time, and none after finir(p).
  void agir(int p, std::function<void()> action);
  // Page p has come to its end, failed or not.
  void finir(int p, bool echec);

 private:
  enum class Etat : std::uint8_t { en_cours, finie, echouee };
  // Moves past the finished current page, running the held actions of the
  // pages it reaches. REQUIRES: verrou_ held, not draining.
  void avancer(std::unique_lock<std::mutex>& verrou);

  std::mutex verrou_;    // guards every member below
  int courante_ = 0;     // the page whose actions run as they come
  bool vidage_ = false;  // the current page's held actions are being run
  bool arrete_ = false;  // a page failed: nothing after it runs
  std::vector<Etat> etats_;
  std::vector<std::vector<std::function<void()>>> en_attente_;
};

// A number of bytes shared by everyone who reserves part of it, given out in the
// order asked: a request waits until every earlier one has been served and its
// bytes are free. A request for more than the whole waits for the whole.
class BudgetMemoire {
 public:
  explicit BudgetMemoire(std::size_t octets);

  // Bytes held until the part is destroyed.
  class Part {
   public:
    Part() = default;
    ~Part();
    Part(Part&& autre) noexcept;
    Part& operator=(Part&& autre) noexcept;
    Part(const Part&) = delete;
    Part& operator=(const Part&) = delete;

   private:
    friend class BudgetMemoire;
    Part(BudgetMemoire* budget, std::size_t octets) : budget_(budget), octets_(octets) {}
    void rendre();
    BudgetMemoire* budget_ = nullptr;
    std::size_t octets_ = 0;
  };

  Part reserver(std::size_t octets);
  std::size_t total() const { return total_; }

 private:
  void rendre(std::size_t octets);

  const std::size_t total_;
  std::mutex verrou_;  // guards the members below
  std::condition_variable libere_;
  std::size_t libres_;
  std::uint64_t prochain_ticket_ = 0;
  std::uint64_t ticket_servi_ = 0;
};

// The memory of page rasters whose PNG is written, kept for the next pages:
// memory fresh from the system is faulted in page by page (on a virtual machine
// that gives freed memory back to its host, from the host too), which takes
// longer than filling a warm raster. A kept block is handed out for a raster of
// its size (up to an eighth less); a request that none fits lets every kept
// block go, as the pages of another size have come. At most `plafond` bytes are
// kept, and none once `garde` has passed without a block coming back.
class ReserveRasters {
 public:
  ReserveRasters(std::size_t plafond, std::chrono::milliseconds garde);
  ~ReserveRasters();
  ReserveRasters(const ReserveRasters&) = delete;
  ReserveRasters& operator=(const ReserveRasters&) = delete;

  // A kept block of at least `octets`, emptied; when none fits, an empty
  // vector without capacity, which its owner sizes.
  std::vector<std::uint8_t> prendre(std::size_t octets);
  void rendre(std::vector<std::uint8_t> memoire);
  std::size_t octets_gardes() const;

 private:
  using Horloge = std::chrono::steady_clock;
  void veiller(std::stop_token arret);

  const std::size_t plafond_;
  const std::chrono::milliseconds garde_;
  mutable std::mutex verrou_;  // guards the members below
  std::condition_variable_any retour_;
  std::vector<std::vector<std::uint8_t>> gardes_;
  std::size_t octets_gardes_ = 0;
  Horloge::time_point dernier_retour_;
  std::jthread veilleur_;  // lets the kept blocks go after `garde_`; last, so stopped first
};

}  // namespace dorvane::serveur
