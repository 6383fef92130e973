// Questions that wait for the user (they block the calling task, never the window thread, and the
// window answers through a …ZOkna call or the message's answer), and the session's recording and tab
// callbacks.
#pragma once

#include <functional>
#include <stop_token>
#include <string>
#include <utility>

#include "zaklad/cas.hpp"

namespace okno {

// The in-panel question of the files view, one at a time (a second caller waits for the first).
// Choice 0 first button, 1 second (an empty label: no second button), 2 third, closed or no
// answer; the don't-ask flag only with choice 0. Checks every 200 ms whether the question is still
// shown. A stop of the asking task (the application ends) gives up the wait at once, as choice 2.
std::pair<int, bool> zeptejSeSNeptat(const std::string& nadpis, const std::string& text, const std::string& prvni,
                                     const std::string& druha, bool nabidnoutNeptat, const std::string& treti,
                                     std::stop_token stop = {});
int zeptejSe(const std::string& nadpis, const std::string& text, const std::string& prvni, const std::string& druha,
             const std::string& treti, std::stop_token stop = {});

// The customer's recording question; `odpoved` runs once on its own task with 1 allow, 0 refuse,
// 2 allow always. False, and nothing pending, when the question could not be shown.
bool ZeptejNaNahravani(const std::string& technik, bool nabidnoutVzdy, std::function<void(int)> odpoved);
void ZrusDotazNaNahravani();
// Before the window starts: it shows only the recording question and ends after the answer.
void JenDotazNahravani();
// Recording state of the session panel: 0 off, 1 waiting, 2 recording, 3 a colleague records.
void Nahravani(int stav, const std::string& text);
void PriNahravani(std::function<void()> f);
void PriAutomatickemNahravani(std::function<void(int, bool)> f);

// Whether the customer accepts a technician's invitation to permanent access: 1 accept, 2 adjust
// the rights first, 0 refuse, no window or no answer within 30 minutes. One at a time.
int ZeptejSeNaPozvani(const std::string& technik, const std::string& poznamka, const std::string& veta,
                      zaklad::Hodiny& hodiny = zaklad::skutecneHodiny());

// Tab close (index) and move (from, to) handlers. Without a close handler the close cross closes the
// files tab or ends the technician's own session.
void PriZavreniZalozky(std::function<void(int)> f);
void PriPresunuZalozky(std::function<void(int, int)> f);

}  // namespace okno
