/*
 * Sends HTTP requests through libcurl and turns the outcome into an answer or a typed failure.
 * HttpKlient::posli checks the headers, then runs one jednaVymena per address and follows
 * redirects itself, so that it can drop secrets between servers. During an exchange libcurl calls
 * prijmiHlavicku and prijmiTelo, which fill the HttpOdpoved through a Prijem that lives on the
 * stack of jednaVymena. Copies of a client share connections, TLS sessions and name look-ups
 * through HttpPrenos, while the default CA path is process-wide and guarded by a mutex. The
 * address and escaping helpers at the end work on text alone and do no name look-up.
 */
#include "zaklad/http.hpp"

#include <array>
#include <arpa/inet.h>
#include <sys/socket.h>
#include <mutex>

#include <curl/curl.h>
#include <openssl/x509_vfy.h>

#include "zaklad/text.hpp"

namespace zaklad {

namespace {

void inicializuj() {
  static std::once_flag jednou;
  // The once flag lets concurrent first callers wait until the global set-up is complete. Each
  // entry point that may be the first to touch libcurl calls this, so callers need no start-up
  // step.
  std::call_once(jednou, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::mutex zamekCA;
// A function-local static is built on first use, so a call made during another file's static
// initialization still finds a constructed string. Hold zamekCA while using the returned
// reference.
std::string& vychoziCA() {
  static std::string cesta;
  return cesta;
}

bool stejneJmeno(std::string_view a, std::string_view b) { return mala(a) == mala(b); }

// Decides what posli drops when a redirect leaves the origin. The three standard names count even
// when the caller left the flag unset, in any letter case.
bool jeTajna(const HttpHlavicka& h) {
  return h.tajna || stejneJmeno(h.jmeno, "Authorization") || stejneJmeno(h.jmeno, "Cookie") ||
         stejneJmeno(h.jmeno, "Proxy-Authorization");
}

// What the two libcurl callbacks share during one exchange. The pointers are borrowed, so the
// answer and the receiver must outlive the transfer.
struct Prijem {
  HttpOdpoved* odpoved;
  std::size_t strop;
  const std::function<bool(const HttpOdpoved&, std::string_view)>* prijemTela = nullptr;
  bool hlavickyHotove = false;
};

// Returning anything but n makes libcurl end the transfer with CURLE_WRITE_ERROR. Both early exits
// use that and set a flag first, by which jednaVymena tells a wanted stop from a real failure.
std::size_t prijmiTelo(char* data, std::size_t, std::size_t n, void* u) {
  auto* p = static_cast<Prijem*>(u);
  p->hlavickyHotove = true;
  HttpOdpoved& o = *p->odpoved;
  // The subtraction cannot wrap, because delkaTela starts at 0 for each exchange and grows by at
  // most the room left. With a cap of 100, 90 bytes taken and a piece of 16, volno is 10, so 10
  // bytes are kept and oriznuto is set. A body of exactly 100 bytes is not marked as cut, since it
  // takes one byte more to trip the test.
  const std::size_t volno = p->strop - o.delkaTela;
  const bool prilis = n > volno;
  const std::size_t kus = prilis ? volno : n;
  o.delkaTela += kus;
  if (p->prijemTela && *p->prijemTela) {
    // A receiver is not called with an empty piece, which would otherwise happen when the cap was
    // already reached exactly. delkaTela includes the current piece by the time it runs.
    if (kus > 0 && !(*p->prijemTela)(o, std::string_view(data, kus))) {
      o.preruseno = true;
      return 0;
    }
  } else {
    o.telo.append(data, kus);
  }
  if (prilis) {
    o.oriznuto = true;
    return 0;  // stop reading: the rest is not wanted
  }
  return n;
}

// libcurl passes one complete header line per call, without a terminating zero, so the length n
// bounds the view. Each path returns n, as a smaller count would abort the transfer.
std::size_t prijmiHlavicku(char* data, std::size_t, std::size_t n, void* u) {
  auto* p = static_cast<Prijem*>(u);
  std::string_view radek(data, n);
  while (!radek.empty() && (radek.back() == '\n' || radek.back() == '\r')) radek.remove_suffix(1);
  HttpOdpoved& o = *p->odpoved;
  if (radek.starts_with("HTTP/")) {
    // A new answer (after 100 Continue or a redirect): forget the previous one's headers.
    o.hlavicky.clear();
    // The protocol version ends at the first space: "HTTP/1.1 404 Not Found" leaves "404 Not
    // Found", and the loop below reads 404 from its first three characters. A line without a space
    // leaves an empty text and status 0.
    const auto mezera = radek.find(' ');
    // The server's words: they go into error texts and log lines, so escaped as they come.
    o.radekStavu = mezera == std::string_view::npos ? "" : bezRidicich(orizniMezery(radek.substr(mezera + 1)));
    o.stav = 0;  // known to a body receiver before the transfer ends
    for (char c : std::string_view(o.radekStavu).substr(0, 3)) {
      if (c < '0' || c > '9') break;
      o.stav = o.stav * 10 + (c - '0');
    }
    return n;
  }
  if (radek.empty()) {
    p->hlavickyHotove = true;
    return n;
  }
  const auto dvojtecka = radek.find(':');
  if (dvojtecka != std::string_view::npos) {
    o.hlavicky.push_back({std::string(orizniMezery(radek.substr(0, dvojtecka))),
                          std::string(orizniMezery(radek.substr(dvojtecka + 1)))});
  }
  return n;
}

// Maps libcurl's code to the caller's categories. The verification result matters only for a
// failed peer check, where it separates a certificate outside its dates from other refusals. A
// request broken off by a stop ends up as Jine.
DruhSelhani druhZKodu(CURLcode kod, long overeni) {
  switch (kod) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return DruhSelhani::Jmeno;
    case CURLE_OPERATION_TIMEDOUT: return DruhSelhani::CasVyprsel;
    case CURLE_PEER_FAILED_VERIFICATION:
      if (overeni == X509_V_ERR_CERT_HAS_EXPIRED || overeni == X509_V_ERR_CERT_NOT_YET_VALID)
        return DruhSelhani::CertifikatMimoPlatnost;
      return DruhSelhani::Certifikat;
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_SSL_CONNECT_ERROR: return DruhSelhani::Spojeni;
    default: return DruhSelhani::Jine;
  }
}

struct Vysledek1 {
  CURLcode kod = CURLE_OK;
  long overeni = 0;
  // Owns a copy of the message, because libcurl's error buffer is a local array of jednaVymena.
  std::string chyba;
  bool hlavickyHotove = false;
};

}  // namespace

// Owns the libcurl share handle that easy handles attach to. Clients hold it by shared_ptr, so it
// lasts as long as the last copy. It can be neither copied nor moved, since libcurl keeps its
// address as callback data.
class HttpPrenos {
 public:
  HttpPrenos() {
    inicializuj();
    sdileni_ = curl_share_init();
    curl_share_setopt(sdileni_, CURLSHOPT_LOCKFUNC, &HttpPrenos::zamkni);
    curl_share_setopt(sdileni_, CURLSHOPT_UNLOCKFUNC, &HttpPrenos::odemkni);
    curl_share_setopt(sdileni_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(sdileni_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(sdileni_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    curl_share_setopt(sdileni_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  }
  // The destructor body runs before the members are destroyed, so the mutexes still exist if
  // libcurl takes a lock during the cleanup.
  ~HttpPrenos() { curl_share_cleanup(sdileni_); }
  HttpPrenos(const HttpPrenos&) = delete;
  HttpPrenos& operator=(const HttpPrenos&) = delete;
  CURLSH* sdileni() const { return sdileni_; }

 private:
  static void zamkni(CURL*, curl_lock_data d, curl_lock_access, void* u) {
    // The index must be computed the same way here and in odemkni, or a different mutex would be
    // released. One mutex for each kind of data keeps a name look-up from blocking access to TLS
    // sessions.
    static_cast<HttpPrenos*>(u)->zamky_[static_cast<std::size_t>(d) % CURL_LOCK_DATA_LAST].lock();
  }
  static void odemkni(CURL*, curl_lock_data d, void* u) {
    static_cast<HttpPrenos*>(u)->zamky_[static_cast<std::size_t>(d) % CURL_LOCK_DATA_LAST].unlock();
  }
  CURLSH* sdileni_;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> zamky_;
};

std::shared_ptr<HttpPrenos> HttpKlient::novyPrenos() { return std::make_shared<HttpPrenos>(); }

// Affects exchanges that start later; one already set up has taken its own copy of the path.
void nastavSouborCA(std::string cesta) {
  std::lock_guard l(zamekCA);
  vychoziCA() = std::move(cesta);
}

std::string HttpOdpoved::hlavicka(std::string_view jmeno) const {
  for (const auto& h : hlavicky) {
    if (stejneJmeno(h.jmeno, jmeno)) return h.hodnota;
  }
  return "";
}

namespace {

// curl_easy_perform that a stop breaks off at once: a multi handle whose poll the stop wakes up.
CURLcode provedDoZastaveni(CURL* h, const std::stop_token& stop) {
  // The multi handle is private to this call, so nothing but the wake-up reaches it from another
  // thread.
  std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)> m(curl_multi_init(), &curl_multi_cleanup);
  if (!m || curl_multi_add_handle(m.get(), h) != CURLM_OK) return CURLE_OUT_OF_MEMORY;
  // This value stands when the loop ends because of a stop, including one requested before the
  // first step, in which case nothing is sent.
  CURLcode kod = CURLE_ABORTED_BY_CALLBACK;
  {
    // The inner block ends the callback's life before the multi handle is released. Its destructor
    // waits for a callback running on another thread, so the wake-up cannot reach a freed handle.
    // A wake-up that arrives between the loop's test and the poll is remembered by libcurl and
    // makes that poll return at once.
    std::stop_callback probud(stop, [mm = m.get()] { curl_multi_wakeup(mm); });
    for (int bezi = 1; !stop.stop_requested();) {
      if (curl_multi_perform(m.get(), &bezi) != CURLM_OK) {
        kod = CURLE_FAILED_INIT;
        break;
      }
      if (bezi == 0) {
        int zbyva = 0;
        while (CURLMsg* z = curl_multi_info_read(m.get(), &zbyva)) {
          // With a multi handle the transfer's own result arrives as a message; curl_multi_perform
          // reports only errors of the multi handle itself.
          if (z->msg == CURLMSG_DONE && z->easy_handle == h) kod = z->data.result;
        }
        break;
      }
      // The second is only an upper bound: socket activity, libcurl's own timers or the wake-up
      // end the wait sooner.
      curl_multi_poll(m.get(), nullptr, 0, 1000, nullptr);
    }
  }
  curl_multi_remove_handle(m.get(), h);
  return kod;
}

// One exchange with one address, no redirects.
Vysledek1 jednaVymena(const HttpKlient& k, const std::string& metoda, const std::string& adresa,
                      const std::vector<HttpHlavicka>& hlavicky, const std::optional<std::string>& telo,
                      std::chrono::milliseconds zbyva, HttpOdpoved& o,
                      const std::function<bool(const HttpOdpoved&, std::string_view)>* prijemTela) {
  Vysledek1 v;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> e(curl_easy_init(), &curl_easy_cleanup);
  if (!e) {
    v.kod = CURLE_OUT_OF_MEMORY;
    return v;
  }
  CURL* h = e.get();
  char chyba[CURL_ERROR_SIZE] = {};
  Prijem prijem{&o, k.stropTela, prijemTela};

  curl_easy_setopt(h, CURLOPT_URL, adresa.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // Keeps libcurl from using signals for time-outs, which would disturb a program with several
  // threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, chyba);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  // Following is left to posli, which must look at each new address before anything is sent there.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  // The client's own file comes first, then the process default, and if both are empty libcurl's
  // built-in choice stays. The default is copied under the lock because nastavSouborCA may replace
  // it meanwhile.
  std::string ca = k.souborCA;
  if (ca.empty()) {
    std::lock_guard l(zamekCA);
    ca = vychoziCA();
  }
  if (!ca.empty()) {
    curl_easy_setopt(h, CURLOPT_CAINFO, ca.c_str());
    // Clears the built-in certificate directory, so that a named file is the whole set of roots
    // and not an addition to the system's.
    curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
  }
  // Zero would mean "no limit" to libcurl, hence the lower bound of 1. Without a client limit
  // zbyva has no meaning and the option stays unset.
  if (k.casovyLimit > Trvani::zero())
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<std::int64_t>(1, zbyva.count())));
  if (k.limitSpojeni > Trvani::zero()) {
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(k.limitSpojeni).count()));
  }
  if (k.prenos) curl_easy_setopt(h, CURLOPT_SHARE, k.prenos->sdileni());
  if (auto casti = rozeberAdresu(adresa); casti && jeMistniHost(casti->host)) {
    curl_easy_setopt(h, CURLOPT_NOPROXY, "*");  // this computer is never reached through a proxy
  }

  curl_slist* seznam = nullptr;
  bool maTyp = false;
  for (const auto& hl : hlavicky) {
    if (stejneJmeno(hl.jmeno, "Content-Type")) maTyp = true;
    // libcurl reads "Name:" with nothing after it as an order to remove that header; "Name;" is
    // its form for sending one with an empty value.
    const std::string radek = hl.hodnota.empty() ? hl.jmeno + ";" : hl.jmeno + ": " + hl.hodnota;
    seznam = curl_slist_append(seznam, radek.c_str());
  }
  // An empty Expect removes the header libcurl may add to larger uploads, which would make it wait
  // for a 100 Continue. The empty Content-Type likewise suppresses the form type that libcurl adds
  // to a body, unless the caller gave a type.
  seznam = curl_slist_append(seznam, "Expect:");
  if (!maTyp) seznam = curl_slist_append(seznam, "Content-Type:");
  // libcurl keeps the pointer without copying the list, so it must stay alive until the transfer
  // is over.
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> drzSeznam(seznam, &curl_slist_free_all);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, seznam);

  // Static because CURLOPT_POSTFIELDS stores only a pointer, which must stay valid during the
  // transfer. The size is set explicitly, so a body may contain zero bytes.
  static const std::string prazdne;
  const bool bezTelaPosilaNulu = metoda == "POST" || metoda == "PUT" || metoda == "PATCH";
  // NOBODY tells libcurl not to wait for a body after the headers; merely renaming the method to
  // HEAD would leave it waiting for one.
  if (metoda == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else if (metoda == "GET" && !telo) {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else {
    if (telo || bezTelaPosilaNulu) {
      const std::string& t = telo ? *telo : prazdne;
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.size()));
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, t.data());
    }
    // Replaces just the word in the request line; whether a body goes out was settled by the
    // options above. A DELETE without a body therefore sends none.
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, metoda.c_str());
  }
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &prijmiTelo);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &prijem);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &prijmiHlavicku);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &prijem);

  // A default stop token can never be stopped, so such requests take the plain blocking call.
  v.kod = k.zastaveni.stop_possible() ? provedDoZastaveni(h, k.zastaveni) : curl_easy_perform(h);
  v.hlavickyHotove = prijem.hlavickyHotove;
  if (v.kod == CURLE_WRITE_ERROR && (o.oriznuto || o.preruseno)) v.kod = CURLE_OK;  // we stopped it ourselves
  long stav = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &stav);
  o.stav = static_cast<int>(stav);
  if (v.kod != CURLE_OK) {
    curl_easy_getinfo(h, CURLINFO_SSL_VERIFYRESULT, &v.overeni);
    // libcurl does not fill the buffer for each error, so the general text for the code is the
    // fallback.
    v.chyba = chyba[0] ? chyba : curl_easy_strerror(v.kod);
    while (!v.chyba.empty() && v.chyba.back() == '\n') v.chyba.pop_back();
  }
  return v;
}

bool jePresmerovani(int stav) { return stav == 301 || stav == 302 || stav == 303 || stav == 307 || stav == 308; }

std::optional<std::string> vyresAdresu(const std::string& zaklad, const std::string& kam) {
  CURLU* u = curl_url();
  std::optional<std::string> r;
  if (curl_url_set(u, CURLUPART_URL, zaklad.c_str(), 0) == CURLUE_OK &&
      curl_url_set(u, CURLUPART_URL, kam.c_str(), 0) == CURLUE_OK) {
    char* vysledek = nullptr;
    if (curl_url_get(u, CURLUPART_URL, &vysledek, 0) == CURLUE_OK) r = vysledek;
    curl_free(vysledek);
  }
  curl_url_cleanup(u);
  return r;
}

bool stejnyPuvod(const std::string& a, const std::string& b) {
  auto x = rozeberAdresu(a), y = rozeberAdresu(b);
  if (!x || !y) return false;
  auto port = [](const CastiAdresy& c) { return c.port.empty() ? (c.schema == "https" ? "443" : "80") : c.port; };
  return x->schema == y->schema && mala(x->host) == mala(y->host) && port(*x) == port(*y);
}

}  // namespace

Vysledek<HttpOdpoved> HttpKlient::posli(const HttpZadost& z) const {
  using namespace std::chrono;
  inicializuj();
  // One deadline covers the whole chain. With a limit of 5 s and a first exchange of 2 s, the next
  // gets about 3000 ms.
  const auto konec = steady_clock::now() + casovyLimit;
  std::string metoda = z.metoda;
  std::string adresa = z.adresa;
  std::vector<HttpHlavicka> hlavicky = z.hlavicky;
  std::optional<std::string> telo = z.telo;

  // libcurl sends header lines as given: a line break in a value would start a header of the caller's choosing.
  for (const auto& h : hlavicky) {
    // The explicit length 3 puts the zero byte into the searched set; as a plain C string the set
    // would end before it. A colon is refused in names only, as it would end the name early.
    const auto ridici = [](std::string_view t) {
      return t.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
    };
    if (ridici(h.jmeno) || ridici(h.hodnota) || h.jmeno.find(':') != std::string::npos) {
      return selhani(chybaf("hlavička {} obsahuje řídicí znaky — poslat se nedá", uvozovky(h.jmeno)));
    }
  }

  for (int skok = 0;; ++skok) {
    // A fresh answer for each hop, so the body cap and the collected headers start anew.
    HttpOdpoved o;
    o.adresa = adresa;
    auto zbyva = duration_cast<milliseconds>(konec - steady_clock::now());
    if (casovyLimit > Trvani::zero() && zbyva <= milliseconds::zero()) {
      return selhani(Chyba::sDetailem(fmt::format("{} {}: časový limit vypršel", metoda, uvozovky(adresa)),
                                      SelhaniSpojeni{DruhSelhani::CasVyprsel, false, 0, CURLE_OPERATION_TIMEDOUT, 0}));
    }
    const Vysledek1 v = jednaVymena(*this, metoda, adresa, hlavicky, telo, zbyva, o, &z.prijemTela);
    if (v.kod != CURLE_OK) {
      return selhani(
          Chyba::sDetailem(fmt::format("{} {}: {}", metoda, uvozovky(adresa), v.chyba),
                           SelhaniSpojeni{druhZKodu(v.kod, v.overeni), v.hlavickyHotove, v.hlavickyHotove ? o.stav : 0,
                                          static_cast<int>(v.kod), v.overeni}));
    }
    // "200" without a phrase becomes "200 OK". For a code that textStavu does not know, the
    // trailing space is trimmed and the bare number remains.
    if (o.radekStavu.empty() || o.radekStavu.find(' ') == std::string::npos) {
      // HTTP/2 carries no reason phrase: use the standard one.
      o.radekStavu = fmt::format("{} {}", o.stav, textStavu(o.stav));
      while (o.radekStavu.back() == ' ') o.radekStavu.pop_back();
    }
    const std::string kam = o.hlavicka("Location");
    if (!presmerovani || !jePresmerovani(o.stav) || kam.empty()) return o;
    // Hops 0 to 9 may redirect, so at most 11 exchanges take place. The message names the address
    // first asked for, not the last one reached.
    if (skok >= 10) return selhani(chybaf("{} {}: příliš mnoho přesměrování", metoda, uvozovky(z.adresa)));
    auto dalsi = vyresAdresu(adresa, kam);
    // The placeholder failure lets an unresolvable address and an unparsable one share the check
    // below; its text is not shown.
    auto casti = dalsi ? rozeberAdresu(*dalsi) : Vysledek<CastiAdresy>(selhani("?"));
    if (!casti || (casti->schema != "http" && casti->schema != "https")) {
      return selhani(chybaf("{} {}: přesměrování na nepoužitelnou adresu {}", metoda, uvozovky(adresa), uvozovky(kam)));
    }
    // Erases from the local copy for good: a chain that later returns to the first server does not
    // get its secrets back.
    if (!stejnyPuvod(adresa, *dalsi)) {
      // Credentials stay with the server they were meant for.
      std::erase_if(hlavicky, jeTajna);
      if (telo && (o.stav == 307 || o.stav == 308)) return o;  // a body is not carried to another server
    }
    // These statuses turn methods other than GET and HEAD into a GET without a body. 307 and 308
    // within one origin repeat the method and body unchanged.
    if (o.stav == 301 || o.stav == 302 || o.stav == 303) {
      if (metoda != "GET" && metoda != "HEAD") metoda = "GET";
      telo.reset();
    }
    adresa = *dalsi;
  }
}

Vysledek<CastiAdresy> rozeberAdresu(std::string_view adresa) {
  inicializuj();
  CURLU* u = curl_url();
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> drz(u, &curl_url_cleanup);
  const std::string a(adresa);
  // The flag accepts schemes that libcurl cannot transfer, so callers must check the scheme
  // themselves, as posli does for redirects.
  if (curl_url_set(u, CURLUPART_URL, a.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return selhani(chybaf("adresa {} se nedá přečíst", uvozovky(adresa)));
  }
  auto cast = [&](CURLUPart p) {
    char* t = nullptr;
    std::string r;
    if (curl_url_get(u, p, &t, 0) == CURLUE_OK && t) r = t;
    curl_free(t);
    return r;
  };
  CastiAdresy c{mala(cast(CURLUPART_SCHEME)), cast(CURLUPART_HOST), cast(CURLUPART_PORT), cast(CURLUPART_PATH),
                cast(CURLUPART_QUERY)};
  // libcurl returns an IPv6 host as "[::1]"; without the brackets it suits inet_pton and the
  // callers' comparisons.
  if (c.host.size() >= 2 && c.host.front() == '[' && c.host.back() == ']') c.host = c.host.substr(1, c.host.size() - 2);
  return c;
}

bool jeMistniHost(std::string_view host) {
  std::string h = mala(host);
  if (!h.empty() && h.back() == '.') h.pop_back();
  if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  if (h == "localhost" || h.ends_with(".localhost")) return true;
  in_addr a4{};
  if (inet_pton(AF_INET, h.c_str(), &a4) == 1) return (ntohl(a4.s_addr) >> 24) == 127;
  in6_addr a6{};
  if (inet_pton(AF_INET6, h.c_str(), &a6) == 1) {
    if (IN6_IS_ADDR_LOOPBACK(&a6)) return true;
    if (IN6_IS_ADDR_V4MAPPED(&a6)) return a6.s6_addr[12] == 127;
  }
  return false;
}

namespace {
// Explicit ranges, unlike isalnum, do not depend on the locale.
bool neescapovat(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~';
}
std::string escapuj(std::string_view s, std::string_view nechat, bool mezeraPlus) {
  std::string r;
  // Works byte by byte, and unsigned so that bytes above 127 format as two hex digits: "é" in
  // UTF-8 becomes "%C3%A9".
  for (unsigned char c : s) {
    if (neescapovat(c) || nechat.find(static_cast<char>(c)) != std::string_view::npos) {
      r.push_back(static_cast<char>(c));
    } else if (c == ' ' && mezeraPlus) {
      r.push_back('+');
    } else {
      r += fmt::format("%{:02X}", c);
    }
  }
  return r;
}
}  // namespace

// "/" and "?" are missing from the kept characters, so the text cannot end its segment or begin a
// query.
std::string escapujUsek(std::string_view s) { return escapuj(s, "$&+:=@", false); }
// Nothing extra is kept: "&" and "=" would split the value, and a literal "+" becomes "%2B"
// because a bare one stands for a space.
std::string escapujDotaz(std::string_view s) { return escapuj(s, "", true); }

// The views point at string literals, so they stay valid for the life of the program.
std::string_view textStavu(int stav) {
  switch (stav) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 413: return "Request Entity Too Large";
    case 422: return "Unprocessable Entity";
    case 426: return "Upgrade Required";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "";
  }
}

}  // namespace zaklad
