#pragma once
// Pages of one plan prepared at once: their visible actions (progress
// publications, usage events) carried out in page order, and the memory their
// rasters hold kept within one budget for the whole process.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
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

}  // namespace dorvane::serveur
