/*
 * Shows the application's icon in the tray over D-Bus, as a StatusNotifierItem with a menu that
 * the panel draws. Each item has a thread of its own with a private GLib context, loop and bus
 * connection. `zaregistruj` starts that thread and waits for its verdict; after that the thread's
 * loop answers method calls and property reads and registers again when the watcher returns. The
 * destructor stops the loop and joins the thread. `Obsluha` callbacks therefore run on the item's
 * thread, not on the one that registered it.
 */
#include "okno/skorapka/polozka_sni.hpp"

#include <fmt/format.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <thread>
#include <vector>

#include "okno/skorapka/posty.hpp"
#include "platno/ikona.hpp"

namespace okno {

namespace {

// Serves both as the watcher's bus name and as the name of its interface.
constexpr const char* Hlidac = "org.kde.StatusNotifierWatcher";
constexpr const char* CestaHlidace = "/StatusNotifierWatcher";
constexpr const char* CestaPolozky = "/StatusNotifierItem";
// Applies to each call separately. `zapoj` makes three in a row, so registering can wait about 9
// seconds on them when the other side answers late.
constexpr int LimitVolani = 3000;  // ms

// The order of the interfaces matters: `zapoj` takes the item as index 0 and the menu as index 1.
// GLib checks incoming calls against this description, so the handlers see only the methods and
// properties listed here, with arguments of the listed types.
constexpr const char* Popis = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
  </interface>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg name="parentId" type="i" direction="in"/><arg name="recursionDepth" type="i" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="revision" type="u" direction="out"/><arg name="layout" type="(ia{sv}av)" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg name="ids" type="ai" direction="in"/><arg name="propertyNames" type="as" direction="in"/>
      <arg name="properties" type="a(ia{sv})" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg name="id" type="i" direction="in"/><arg name="name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="Event">
      <arg name="id" type="i" direction="in"/><arg name="eventId" type="s" direction="in"/>
      <arg name="data" type="v" direction="in"/><arg name="timestamp" type="u" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg name="events" type="a(isvu)" direction="in"/><arg name="idErrors" type="ai" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg name="id" type="i" direction="in"/><arg name="needUpdate" type="b" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="updatesNeeded" type="ai" direction="out"/><arg name="idErrors" type="ai" direction="out"/>
    </method>
    <signal name="LayoutUpdated"><arg name="revision" type="u"/><arg name="parent" type="i"/></signal>
  </interface>
</node>)xml";

// The item's `Menu` property hands this path to the panel, so both have to name the object
// registered in `zapoj`.
constexpr const char* CestaNabidky = "/MenuBar";

// The tray's menu for panels that draw menus themselves (com.canonical.dbusmenu): the same rows as
// the menu window, under the root 0.
enum RadekNabidky : gint32 { Koren = 0, Otevrit = 1, Oddelovac = 2, Ukoncit = 3 };

// Gives a floating dictionary that the caller puts into a larger value or sinks itself. The
// default branch is the quit row, so an id has to pass `jeRadek` first or it would be described as
// that row.
GVariant* vlastnostiRadku(gint32 id) {
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
  switch (id) {
    case Koren: g_variant_builder_add(&b, "{sv}", "children-display", g_variant_new_string("submenu")); break;
    case Otevrit: g_variant_builder_add(&b, "{sv}", "label", g_variant_new_string("Otevřít Vorlanex")); break;
    case Oddelovac: g_variant_builder_add(&b, "{sv}", "type", g_variant_new_string("separator")); break;
    default: g_variant_builder_add(&b, "{sv}", "label", g_variant_new_string("Ukončit")); break;
  }
  return g_variant_builder_end(&b);
}

// Works because the row numbers run without gaps from 0 to 3. A new row has to keep that, and also
// needs its place in `rozlozeni` and `vlastnostiRadku`.
bool jeRadek(gint32 id) { return id >= Koren && id <= Ukoncit; }

// One row with its children (the root's: the three rows), as (ia{sv}av).
GVariant* rozlozeni(gint32 id) {
  // Stays empty for all rows but the root, so the recursion goes one level deep.
  GVariantBuilder deti;
  g_variant_builder_init(&deti, G_VARIANT_TYPE("av"));
  if (id == Koren) {
    for (gint32 d : {Otevrit, Oddelovac, Ukoncit}) g_variant_builder_add(&deti, "v", rozlozeni(d));
  }
  // Passing the builder's address ends and clears it, so it needs no freeing here.
  return g_variant_new("(i@a{sv}av)", id, vlastnostiRadku(id), &deti);
}

// The session bus's address: the environment's, else the user's bus socket in the runtime folder.
// Never a bus started for the purpose (GLib would launch one through X for a session without one).
std::string adresaSbernice() {
  if (const char* a = std::getenv("DBUS_SESSION_BUS_ADDRESS"); a && *a) return a;
  const char* beh = std::getenv("XDG_RUNTIME_DIR");
  // The folder has to be an absolute path; anything else counts as no bus.
  if (!beh || beh[0] != '/') return {};
  const std::string soket = std::string(beh) + "/bus";
  struct stat s {};
  if (::stat(soket.c_str(), &s) != 0 || !S_ISSOCK(s.st_mode)) return {};
  // Characters with a meaning in D-Bus addresses have to be escaped in the path. A plain one stays
  // as it is: /run/user/1000 gives unix:path=/run/user/1000/bus.
  gchar* hodnota = g_dbus_address_escape_value(soket.c_str());
  std::string a = fmt::format("unix:path={}", hodnota);
  g_free(hodnota);
  return a;
}

// The icon for panels that do not look it up by name: ARGB32 in network byte order.
GVariant* pixmapy() {
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("a(iiay)"));
  for (int n : {16, 22, 24, 32, 48}) {
    std::vector<guint8> bajty;
    for (std::uint32_t p : platno::pixelyIkony(n)) {
      // Shifting from the top byte down gives the same order on any processor: 0xFF102030 becomes
      // FF 10 20 30.
      for (int posun : {24, 16, 8, 0}) bajty.push_back(static_cast<guint8>(p >> posun));
    }
    // The array copies the bytes, so the vector may go at the end of each round.
    g_variant_builder_add(&b, "(ii@ay)", n, n,
                          g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, bajty.data(), bajty.size(), 1));
  }
  return g_variant_builder_end(&b);
}

// Takes over the error and frees it, so the message is copied first. The caller must not touch `e`
// afterwards.
std::string chyba(GError* e) {
  std::string t = e ? e->message : "?";
  if (e) g_error_free(e);
  return t;
}

}  // namespace

// No lock guards these fields. `tip` and `obsluha` are set before the thread starts, `jmeno`
// before the promise is fulfilled, and the connection with its ids is used on the item's thread
// only.
struct PolozkaSni::Vnitrek {
  std::string tip;
  Obsluha obsluha;
  std::string jmeno;
  GMainContext* kontext = g_main_context_new();
  GMainLoop* smycka = g_main_loop_new(kontext, FALSE);
  GDBusConnection* spojeni = nullptr;
  guint objekt = 0, nabidka = 0, odber = 0;
  std::thread vlakno;

  // The thread has to be joined by now: it runs on this loop and context, and destroying a
  // joinable `std::thread` ends the program.
  ~Vnitrek() {
    g_main_loop_unref(smycka);
    g_main_context_unref(kontext);
  }

  // Blocks until the answer or the time limit. The caller owns the result and has to unref it;
  // null means failure, with the reason in `proc`. A floating `argumenty` is consumed. An answer
  // of another type than `typ` is a failure too, and a service that is not running is not started
  // for the call.
  GVariant* volej(const char* cil, const char* cesta, const char* rozhrani, const char* metoda, GVariant* argumenty,
                  const char* typ, std::string& proc) {
    GError* e = nullptr;
    GVariant* r = g_dbus_connection_call_sync(spojeni, cil, cesta, rozhrani, metoda, argumenty, G_VARIANT_TYPE(typ),
                                              G_DBUS_CALL_FLAGS_NO_AUTO_START, LimitVolani, nullptr, &e);
    if (!r) proc = chyba(e);
    return r;
  }

  // On the item's thread: the connection, the object, the name, the watcher's answer.
  bool zapoj(std::string& proc) {
    const std::string adresa = adresaSbernice();
    if (adresa.empty()) {
      proc = "relace nemá sběrnici D-Bus";
      return false;
    }
    GError* e = nullptr;
    // A connection of its own rather than GLib's shared one, so `odpoj` can close it without
    // hurting other users of the bus. The second flag makes GLib introduce itself to the bus,
    // which other calls need.
    spojeni = g_dbus_connection_new_for_address_sync(
        adresa.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &e);
    if (!spojeni) {
      proc = chyba(e);
      return false;
    }
    // Losing the bus must not take the whole program down with it.
    g_dbus_connection_set_exit_on_close(spojeni, FALSE);
    // A watcher nobody shows items for would swallow the window: the panel must be there.
    GVariant* panel = volej(Hlidac, CestaHlidace, "org.freedesktop.DBus.Properties", "Get",
                            g_variant_new("(ss)", Hlidac, "IsStatusNotifierHostRegistered"), "(v)", proc);
    if (!panel) return false;
    GVariant* hodnota = nullptr;
    g_variant_get(panel, "(v)", &hodnota);
    // `Get` wraps its answer in a variant that may hold any type, so the type is checked before
    // the value is read. Anything but a boolean counts as no panel.
    const bool je = g_variant_is_of_type(hodnota, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(hodnota);
    g_variant_unref(hodnota);
    g_variant_unref(panel);
    if (!je) {
      proc = "žádný panel oznamovací oblasti se u hlídače nepřihlásil";
      return false;
    }

    // Parsed once and kept for the life of the program, shared by all items. The empty third entry
    // of the table is the property setter: everything is read-only.
    static GDBusNodeInfo* uzel = g_dbus_node_info_new_for_xml(Popis, nullptr);
    static const GDBusInterfaceVTable tabulka{&Vnitrek::volani, &Vnitrek::vlastnost, nullptr, {}};
    // The objects go up before the name is requested and the watcher told, so a panel that asks at
    // once finds them. Calls that come in before the loop runs wait in the thread's context.
    objekt = g_dbus_connection_register_object(spojeni, CestaPolozky, uzel->interfaces[0], &tabulka, this, nullptr, &e);
    // The menu is tried only when the item went up, so `e` holds at most one error for the branch
    // below.
    if (objekt != 0) {
      nabidka =
          g_dbus_connection_register_object(spojeni, CestaNabidky, uzel->interfaces[1], &tabulka, this, nullptr, &e);
    }
    if (objekt == 0 || nabidka == 0) {
      proc = chyba(e);
      return false;
    }
    static std::atomic<int> pocet{0};
    // The process id and a running number keep names apart: process 4321 gets
    // org.kde.StatusNotifierItem-4321-1 and then -2 for its next item.
    jmeno = fmt::format("org.kde.StatusNotifierItem-{}-{}", ::getpid(), ++pocet);
    GVariant* r = volej("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                        g_variant_new("(su)", jmeno.c_str(), 4u /* DO_NOT_QUEUE */), "(u)", proc);
    if (!r) return false;
    guint32 vysledek = 0;
    g_variant_get(r, "(u)", &vysledek);
    g_variant_unref(r);
    // 1 means that we are the name's primary owner. With queueing refused, any other answer means
    // the name is not ours, and the panel would talk to somebody else.
    if (vysledek != 1) {
      proc = fmt::format("jméno {} na sběrnici nepatří nám", jmeno);
      return false;
    }
    // Comes last of the calls: from here on the panel may look the item up under this name at
    // `CestaPolozky`.
    r = volej(Hlidac, CestaHlidace, Hlidac, "RegisterStatusNotifierItem", g_variant_new("(s)", jmeno.c_str()), "()",
              proc);
    if (!r) return false;
    g_variant_unref(r);
    // A panel that restarts (its watcher comes back) learns of the item again.
    odber = g_dbus_connection_signal_subscribe(spojeni, "org.freedesktop.DBus", "org.freedesktop.DBus",
                                               "NameOwnerChanged", "/org/freedesktop/DBus", Hlidac,
                                               G_DBUS_SIGNAL_FLAGS_NONE, &Vnitrek::novyHlidac, this, nullptr);
    return true;
  }

  // Also cleans up after a `zapoj` that stopped halfway: an id of 0 means that step was never
  // reached. The callbacks are withdrawn before the connection closes, and closing it makes the
  // bus release our name.
  void odpoj() {
    if (!spojeni) return;
    if (odber) g_dbus_connection_signal_unsubscribe(spojeni, odber);
    if (objekt) g_dbus_connection_unregister_object(spojeni, objekt);
    if (nabidka) g_dbus_connection_unregister_object(spojeni, nabidka);
    g_dbus_connection_close_sync(spojeni, nullptr, nullptr);
    g_object_unref(spojeni);
    spojeni = nullptr;
  }

  void bez(std::promise<bool>& hotovo) {
    // Has to come before `zapoj`: GLib delivers calls and signals to the context that is the
    // thread's default when they are registered. Without it they would go to the global context,
    // which this loop does not run.
    g_main_context_push_thread_default(kontext);
    std::string proc;
    const bool ok = zapoj(proc);
    if (!ok) zaloguj(fmt::format("okno: ikona přes StatusNotifierItem nevznikla: {}", proc));
    // Given before the loop starts, because `zaregistruj` is waiting for it and the loop returns
    // only when the item ends.
    hotovo.set_value(ok);
    if (ok) g_main_loop_run(smycka);
    odpoj();
    g_main_context_pop_thread_default(kontext);
  }

  // Entry point for the calls on both objects, told apart by the interface name. Every path has to
  // answer `vyzva` exactly once, since answering uses it up. The reply goes out after the callback
  // returns, so a slow callback keeps the panel waiting.
  static void volani(GDBusConnection*, const gchar*, const gchar*, const gchar* rozhrani, const gchar* metoda,
                     GVariant* argumenty, GDBusMethodInvocation* vyzva, gpointer data) {
    auto* v = static_cast<Vnitrek*>(data);
    const std::string_view m = metoda;
    if (std::string_view(rozhrani) == "com.canonical.dbusmenu") return v->volaniNabidky(m, argumenty, vyzva);
    gint32 x = 0, y = 0;
    if (m == "Activate") {
      v->obsluha.aktivuj();
    } else if (m == "ContextMenu") {
      g_variant_get(argumenty, "(ii)", &x, &y);
      v->obsluha.nabidka(x, y);
    }
    // SecondaryActivate and Scroll: the icon has no such action.
    g_dbus_method_invocation_return_value(vyzva, nullptr);
  }

  // Each branch answers and returns. Whatever matches none of them is answered as
  // AboutToShowGroup, so a method added to `Popis` needs its own branch before the end.
  void volaniNabidky(std::string_view m, GVariant* argumenty, GDBusMethodInvocation* vyzva) {
    gint32 id = 0;
    if (m == "GetLayout") {
      gint32 hloubka = 0;
      g_variant_get(argumenty, "(ii^a&s)", &id, &hloubka, nullptr);
      if (!jeRadek(id)) return neznamyRadek(vyzva, id);
      // The revision stays at 1 because the rows never change.
      return g_dbus_method_invocation_return_value(vyzva, g_variant_new("(u@(ia{sv}av))", 1u, rozlozeni(id)));
    }
    if (m == "GetGroupProperties") {
      GVariantIter* idy = nullptr;
      g_variant_get(argumenty, "(ai^a&s)", &idy, nullptr);
      GVariantBuilder b;
      g_variant_builder_init(&b, G_VARIANT_TYPE("a(ia{sv})"));
      while (g_variant_iter_next(idy, "i", &id)) {
        // Unknown ids are left out of the answer instead of failing the whole call.
        if (jeRadek(id)) g_variant_builder_add(&b, "(i@a{sv})", id, vlastnostiRadku(id));
      }
      g_variant_iter_free(idy);
      return g_dbus_method_invocation_return_value(vyzva, g_variant_new("(a(ia{sv}))", &b));
    }
    if (m == "GetProperty") {
      const gchar* jmeno = nullptr;
      g_variant_get(argumenty, "(i&s)", &id, &jmeno);
      GVariant* vse = jeRadek(id) ? vlastnostiRadku(id) : nullptr;
      GVariant* hodnota = vse ? g_variant_lookup_value(vse, jmeno, nullptr) : nullptr;
      // The dictionary is floating: sinking it and dropping that reference frees it. `hodnota`
      // survives because the lookup returned a reference of its own.
      if (vse) g_variant_unref(g_variant_ref_sink(vse));
      // Covers both an unknown row and a property that the row does not have; the error names the
      // row in either case.
      if (!hodnota) return neznamyRadek(vyzva, id);
      GVariant* odpoved = g_variant_new("(v)", hodnota);
      // The reply holds its own reference, so ours is released.
      g_variant_unref(hodnota);
      return g_dbus_method_invocation_return_value(vyzva, odpoved);
    }
    const gchar* udalost = nullptr;
    if (m == "Event") {
      // `&s` lends the string out of `argumenty` without a copy, so `udalost` is valid only during
      // this call.
      g_variant_get(argumenty, "(i&svu)", &id, &udalost, nullptr, nullptr);
      kliknuto(id, udalost);
      return g_dbus_method_invocation_return_value(vyzva, nullptr);
    }
    if (m == "EventGroup") {
      GVariantBuilder chyby;
      g_variant_builder_init(&chyby, G_VARIANT_TYPE("ai"));
      GVariantIter* udalosti = nullptr;
      g_variant_get(argumenty, "(a(isvu))", &udalosti);
      while (g_variant_iter_next(udalosti, "(i&svu)", &id, &udalost, nullptr, nullptr)) {
        // Unknown rows are reported back while the rest still take effect: clicks on 1 and 9 open
        // the application and return [9]. Passing 9 on is harmless, as `kliknuto` matches only two
        // rows.
        if (!jeRadek(id)) g_variant_builder_add(&chyby, "i", id);
        kliknuto(id, udalost);
      }
      g_variant_iter_free(udalosti);
      return g_dbus_method_invocation_return_value(vyzva, g_variant_new("(ai)", &chyby));
    }
    // FALSE tells the panel that the layout it already has is still good.
    if (m == "AboutToShow") return g_dbus_method_invocation_return_value(vyzva, g_variant_new("(b)", FALSE));
    // AboutToShowGroup: nothing changes before showing.
    return g_dbus_method_invocation_return_value(
        vyzva, g_variant_new("(@ai@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0),
                             g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
  }

  void kliknuto(gint32 id, std::string_view udalost) {
    // Panels also report events such as hovering or opening, which must not act as a click. Clicks
    // on the root or the separator fall through as well.
    if (udalost != "clicked") return;
    if (id == Otevrit) obsluha.aktivuj();
    if (id == Ukoncit) obsluha.ukonci();
  }

  static void neznamyRadek(GDBusMethodInvocation* vyzva, gint32 id) {
    // This answers the call, so callers return right after it.
    g_dbus_method_invocation_return_error(vyzva, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "neznámá položka %d", id);
  }

  // Gives a floating value that GLib takes over. Its type has to match the signature in `Popis`.
  // The last return of each half stands for the one property left over, so a new property needs a
  // branch of its own before it.
  static GVariant* vlastnost(GDBusConnection*, const gchar*, const gchar*, const gchar* rozhrani, const gchar* jmeno,
                             GError**, gpointer data) {
    auto* v = static_cast<Vnitrek*>(data);
    const std::string_view j = jmeno;
    if (std::string_view(rozhrani) == "com.canonical.dbusmenu") {
      if (j == "Version") return g_variant_new_uint32(3);
      if (j == "TextDirection") return g_variant_new_string("ltr");
      if (j == "Status") return g_variant_new_string("normal");
      return g_variant_new_strv(nullptr, 0);  // IconThemePath
    }
    if (j == "Menu") return g_variant_new_object_path(CestaNabidky);
    if (j == "Category") return g_variant_new_string("ApplicationStatus");
    if (j == "Id") return g_variant_new_string(platno::JmenoIkony);
    if (j == "Title") return g_variant_new_string("Vorlanex");
    if (j == "Status") return g_variant_new_string("Active");
    if (j == "WindowId") return g_variant_new_int32(0);
    if (j == "IconName") return g_variant_new_string(platno::JmenoIkony);
    // The icon is rendered in all five sizes anew at each read.
    if (j == "IconPixmap") return pixmapy();
    if (j == "ToolTip") {
      // The fields are icon name, pixmaps, title and description; only the title is filled, with
      // the tip.
      return g_variant_new("(s@a(iiay)ss)", "", g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0),
                           v->tip.c_str(), "");
    }
    return g_variant_new_boolean(FALSE);  // ItemIsMenu
  }

  static void novyHlidac(GDBusConnection* spojeni, const gchar*, const gchar*, const gchar*, const gchar*,
                         GVariant* argumenty, gpointer data) {
    auto* v = static_cast<Vnitrek*>(data);
    const gchar *jmeno = nullptr, *byvaly = nullptr, *novy = nullptr;
    g_variant_get(argumenty, "(&s&s&s)", &jmeno, &byvaly, &novy);
    // A watcher's restart gives two signals: first its old owner goes and the new one is empty,
    // then a new owner appears. Only the second is acted on.
    if (!novy || !*novy) return;
    // Sent without waiting for the reply, because this runs inside the loop and a blocking call
    // would hold up everything else. Our bus name was kept meanwhile, so telling the watcher is
    // enough.
    g_dbus_connection_call(spojeni, Hlidac, CestaHlidace, Hlidac, "RegisterStatusNotifierItem",
                           g_variant_new("(s)", v->jmeno.c_str()), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
                           LimitVolani, nullptr, nullptr, nullptr);
  }
};

PolozkaSni::PolozkaSni(std::unique_ptr<Vnitrek> v) : v_(std::move(v)) {}

// Blocks until the thread has connected or failed, and gives null on failure.
std::unique_ptr<PolozkaSni> PolozkaSni::zaregistruj(std::string tip, Obsluha o) {
  auto v = std::make_unique<Vnitrek>();
  v->tip = std::move(tip);
  v->obsluha = std::move(o);
  std::promise<bool> hotovo;
  std::future<bool> ok = hotovo.get_future();
  // The thread keeps a plain pointer to the `Vnitrek`. That stays valid when `v` is moved into the
  // item below, since only the ownership moves. The lambda is mutable because `bez` needs the
  // promise it holds as non-const.
  v->vlakno = std::thread([p = v.get(), h = std::move(hotovo)]() mutable { p->bez(h); });
  if (!ok.get()) {
    v->vlakno.join();  // it has let the bus go
    return nullptr;
  }
  return std::unique_ptr<PolozkaSni>(new PolozkaSni(std::move(v)));
}

// Must not run on the item's own thread, for example from an `Obsluha` callback, because a thread
// cannot join itself. A callback that waits for the destroying thread would likewise never let the
// join finish.
PolozkaSni::~PolozkaSni() {
  // Through the loop's own context: a quit before the loop runs would be lost.
  GSource* konec = g_idle_source_new();
  g_source_set_callback(
      konec, [](gpointer smycka) { return g_main_loop_quit(static_cast<GMainLoop*>(smycka)), G_SOURCE_REMOVE; },
      v_->smycka, nullptr);
  g_source_attach(konec, v_->kontext);
  // The context holds its own reference to the source from here on.
  g_source_unref(konec);
  // Only after this may `v_` be freed: until then the thread still uses the loop, the context and
  // the connection.
  v_->vlakno.join();
}

// Can be read from other threads without a lock: the name is set before `zaregistruj` returns and
// does not change afterwards.
const std::string& PolozkaSni::jmeno() const { return v_->jmeno; }

}  // namespace okno
