#include "plataforma/windows/campo_enfocado_uia.hpp"

#include "motor/insercion.hpp"
#include "plataforma/windows/detalle/texto_ancho.hpp"

#include <gtest/gtest.h>
#include <oleauto.h>

#include <optional>
#include <string>
#include <vector>

namespace {

namespace uia = detalle::uia;

// COM objects of the test's own, counted so that every reference taken is seen given back.
template <class I>
class Falso : public I {
public:
    explicit Falso(const IID& iid) : iid_(iid) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** p) override {
        if (iid == IID_IUnknown || iid == iid_) {
            AddRef();
            *p = static_cast<I*>(this);
            return S_OK;
        }
        *p = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++referencias); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--referencias); }
    long referencias = 1;

private:
    IID iid_;
};

BSTR bstr(const std::optional<std::wstring>& t) {
    return t ? SysAllocStringLen(t->data(), static_cast<UINT>(t->size())) : nullptr;
}

struct Rango : Falso<uia::RangoTexto> {
    Rango() : Falso(uia::IID_RANGO_TEXTO) {}
    HRESULT STDMETHODCALLTYPE GetText(int maximo, BSTR* t) override {
        maximos.push_back(maximo);
        std::wstring s = texto;
        if (respeta_maximo && maximo >= 0 && s.size() > static_cast<std::size_t>(maximo))
            s.resize(static_cast<std::size_t>(maximo));
        *t = bstr(s);
        return S_OK;
    }
    std::wstring texto;
    bool respeta_maximo = true;
    std::vector<int> maximos;
};

struct Texto : Falso<uia::PatronTexto> {
    Texto() : Falso(uia::IID_PATRON_TEXTO) {}
    HRESULT STDMETHODCALLTYPE get_DocumentRange(uia::RangoTexto** r) override {
        rango.AddRef();
        *r = &rango;
        return S_OK;
    }
    Rango rango;
};

struct Valor : Falso<uia::PatronValor> {
    Valor() : Falso(uia::IID_PATRON_VALOR) {}
    HRESULT STDMETHODCALLTYPE get_CurrentValue(BSTR* v) override {
        ++lecturas;
        *v = bstr(valor);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_CurrentIsReadOnly(BOOL* s) override {
        if (!sabe_solo_lectura) return E_FAIL;
        *s = solo_lectura;
        return S_OK;
    }
    std::wstring valor;
    BOOL solo_lectura = FALSE;
    bool sabe_solo_lectura = true;
    int lecturas = 0;
};

struct Elemento : Falso<uia::Elemento> {
    Elemento() : Falso(uia::IID_ELEMENTO) {}
    HRESULT STDMETHODCALLTYPE GetCurrentPattern(long id, IUnknown** p) override {
        *p = nullptr;
        if (id == uia::PATRON_VALOR && con_valor) {
            valor.AddRef();
            *p = &valor;
        }
        if (id == uia::PATRON_TEXTO && con_texto) {
            texto.AddRef();
            *p = &texto;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_CurrentControlType(long* t) override {
        *t = tipo;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_CurrentIsPassword(BOOL* c) override {
        if (!sabe_contrasena) return E_NOTIMPL;
        *c = contrasena;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_CurrentProcessId(int* pid) override {
        *pid = 4321;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_CurrentNativeWindowHandle(HWND* v) override {
        *v = ventana;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetRuntimeId(SAFEARRAY** id) override {
        *id = SafeArrayCreateVector(VT_I4, 0, 2);
        int* datos = nullptr;
        SafeArrayAccessData(*id, reinterpret_cast<void**>(&datos));
        datos[0] = 42;
        datos[1] = 7;
        SafeArrayUnaccessData(*id);
        return S_OK;
    }
    long tipo = uia::TIPO_EDICION;
    bool con_valor = true, con_texto = false;
    BOOL contrasena = FALSE;
    bool sabe_contrasena = true;
    HWND ventana = reinterpret_cast<HWND>(0x1234);
    Valor valor;
    Texto texto;
};

struct Automatizacion : Falso<uia::Automatizacion> {
    Automatizacion() : Falso(uia::IID_AUTOMATIZACION) {}
    HRESULT STDMETHODCALLTYPE GetFocusedElement(uia::Elemento** e) override {
        if (!hay_foco) {
            *e = nullptr;
            return E_FAIL;
        }
        elemento.AddRef();
        *e = &elemento;
        return S_OK;
    }
    bool hay_foco = true;
    Elemento elemento;
};

// A fallback that says it was asked.
class Respaldo final : public CampoEnfocado {
public:
    std::optional<DatosCampo> consultar(bool, std::size_t) override {
        ++preguntas;
        DatosCampo d;
        d.identidad = "respaldo";
        return d;
    }
    int preguntas = 0;
};

struct Prueba {
    Automatizacion automatizacion;
    Respaldo* respaldo = nullptr;
    std::unique_ptr<CampoEnfocado> campo;
    int creadas = 0;

    Prueba() {
        OpcionesCampoUia o;
        o.crear = [this](uia::Automatizacion** a) {
            ++creadas;
            automatizacion.AddRef();
            *a = &automatizacion;
            return S_OK;
        };
        auto r = std::make_unique<Respaldo>();
        respaldo = r.get();
        o.respaldo = std::move(r);
        auto r2 = crear_campo_enfocado_uia(std::move(o));
        campo = std::move(*r2);
    }
    Elemento& e() { return automatizacion.elemento; }
    // Every reference the code took has been given back.
    bool todo_devuelto() {
        return automatizacion.referencias == 1 && e().referencias == 1 && e().valor.referencias == 1 &&
               e().texto.referencias == 1 && e().texto.rango.referencias == 1;
    }
};

TEST(CampoEnfocadoUia, ClaseSoloLecturaYTextoComoLosDaUiAutomation) {
    struct Caso {
        const char* nombre;
        long tipo;
        bool con_valor, con_texto;
        BOOL solo_lectura;
        std::wstring valor, texto;
        TipoCampo tipo_esperado;
        EstadoCaja caja;
        std::optional<std::string> leido;
    };
    const Caso casos[] = {
        {"edición", uia::TIPO_EDICION, true, false, FALSE, L"hola ñ 😀", L"", TipoCampo::Edicion, EstadoCaja::HayCaja,
         "hola ñ 😀"},
        // Read-only comes before the kind: a read-only edit box is no place to paste.
        {"edición de solo lectura", uia::TIPO_EDICION, true, false, TRUE, L"fijo", L"", TipoCampo::Edicion,
         EstadoCaja::NoHayCaja, "fijo"},
        {"documento sin valor", uia::TIPO_DOCUMENTO, false, true, FALSE, L"", L"un documento", TipoCampo::Documento,
         EstadoCaja::HayCaja, "un documento"},
        {"combo", uia::TIPO_COMBO, false, false, FALSE, L"", L"", TipoCampo::Combo, EstadoCaja::HayCaja, std::nullopt},
        {"botón con valor escribible", 50000, true, false, FALSE, L"Aceptar", L"", TipoCampo::Otro, EstadoCaja::HayCaja,
         "Aceptar"},
        {"control propio sin patrones", 50025, false, false, FALSE, L"", L"", TipoCampo::Otro, EstadoCaja::NoHayCaja,
         std::nullopt},
        // An empty value goes on to the Text pattern.
        {"valor vacío y texto", uia::TIPO_EDICION, true, true, FALSE, L"", L"palabra", TipoCampo::Edicion,
         EstadoCaja::HayCaja, "palabra"},
        // Empty through both is a field read as empty.
        {"vacío", uia::TIPO_EDICION, true, true, FALSE, L"", L"", TipoCampo::Edicion, EstadoCaja::HayCaja, ""},
        // Half a surrogate pair is no character.
        // clang-format off
        {"sustituto suelto", uia::TIPO_EDICION, true, false, FALSE, std::wstring(L"a") + wchar_t(0xD83D) + L"b", L"",
         TipoCampo::Edicion, EstadoCaja::HayCaja, "a\xEF\xBF\xBD" "b"},
        // clang-format on
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        Prueba p;
        p.e().tipo = caso.tipo;
        p.e().con_valor = caso.con_valor;
        p.e().con_texto = caso.con_texto;
        p.e().valor.solo_lectura = caso.solo_lectura;
        p.e().valor.valor = caso.valor;
        p.e().texto.rango.texto = caso.texto;
        auto d = p.campo->consultar(true, LIMITE_TEXTO_CAMPO);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->tipo, caso.tipo_esperado);
        EXPECT_EQ(clasificar_campo(d), caso.caja);
        EXPECT_EQ(d->texto, caso.leido);
        EXPECT_EQ(d->identidad, "4321:4660");
        EXPECT_EQ(p.respaldo->preguntas, 0);
        // Without the text asked for, none is read.
        auto sin_texto = p.campo->consultar(false, LIMITE_TEXTO_CAMPO);
        ASSERT_TRUE(sin_texto);
        EXPECT_FALSE(sin_texto->texto);
        EXPECT_EQ(clasificar_campo(sin_texto), caso.caja);
        EXPECT_TRUE(p.todo_devuelto());
        // A new automation object for every question.
        EXPECT_EQ(p.creadas, 2);
    }
}

TEST(CampoEnfocadoUia, NuncaLeeUnaContrasenaNiUnCampoQueNoDiceSiLoEs) {
    for (bool sabe : {true, false}) {
        SCOPED_TRACE(sabe);
        Prueba p;
        p.e().valor.valor = L"secreto";
        p.e().con_texto = true;
        p.e().texto.rango.texto = L"secreto";
        p.e().contrasena = TRUE;
        p.e().sabe_contrasena = sabe;
        auto d = p.campo->consultar(true, LIMITE_TEXTO_CAMPO);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->tipo, sabe ? TipoCampo::Contrasena : TipoCampo::Edicion);
        EXPECT_EQ(clasificar_campo(d), EstadoCaja::HayCaja);
        EXPECT_FALSE(d->texto);
        EXPECT_EQ(p.e().valor.lecturas, 0);
        EXPECT_TRUE(p.e().texto.rango.maximos.empty());
        EXPECT_TRUE(p.todo_devuelto());
    }
}

TEST(CampoEnfocadoUia, ElTextoSinValorSeLeeHastaElLimite) {
    std::wstring largo;
    for (int i = 0; i < 20000; ++i) largo += static_cast<wchar_t>(L'a' + i % 26);
    // The emoji's second half would fall beyond the limit.
    std::wstring corte = std::wstring(LIMITE_TEXTO_CAMPO - 1, L'x') + L"😀" + L"resto";
    struct Caso {
        std::wstring texto;
        bool respeta_maximo;
        std::string esperado;
    };
    const Caso casos[] = {
        {largo, true, detalle::de_ancho(largo.substr(0, LIMITE_TEXTO_CAMPO))},
        // A provider that hands back more than asked for is cut by us.
        {largo, false, detalle::de_ancho(largo.substr(0, LIMITE_TEXTO_CAMPO))},
        {corte, false, std::string(LIMITE_TEXTO_CAMPO - 1, 'x')},
    };
    for (const Caso& caso : casos) {
        Prueba p;
        p.e().tipo = uia::TIPO_DOCUMENTO;
        p.e().con_valor = false;
        p.e().con_texto = true;
        p.e().texto.rango.texto = caso.texto;
        p.e().texto.rango.respeta_maximo = caso.respeta_maximo;
        auto d = p.campo->consultar(true, LIMITE_TEXTO_CAMPO);
        ASSERT_TRUE(d && d->texto);
        EXPECT_EQ(*d->texto, caso.esperado);
        EXPECT_EQ(p.e().texto.rango.maximos, std::vector<int>{static_cast<int>(LIMITE_TEXTO_CAMPO)});
        EXPECT_TRUE(p.todo_devuelto());
    }
}

TEST(CampoEnfocadoUia, UnElementoSinVentanaPropiaSeNombraTambienPorSuIdDeEjecucion) {
    Prueba p;
    p.e().ventana = nullptr;
    auto d = p.campo->consultar(false, 0);
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->identidad.starts_with("4321:")) << d->identidad;
    EXPECT_TRUE(d->identidad.ends_with(":42.7")) << d->identidad;
}

TEST(CampoEnfocadoUia, SinElementoEnfocadoContestaElRespaldo) {
    Prueba p;
    p.automatizacion.hay_foco = false;
    auto d = p.campo->consultar(true, LIMITE_TEXTO_CAMPO);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->identidad, "respaldo");
    EXPECT_EQ(p.respaldo->preguntas, 1);
    EXPECT_TRUE(p.todo_devuelto());

    // Without a fallback nothing is known; an automation object that cannot be made is the same.
    OpcionesCampoUia o;
    o.crear = [](uia::Automatizacion** a) {
        *a = nullptr;
        return REGDB_E_CLASSNOTREG;
    };
    auto solo = crear_campo_enfocado_uia(std::move(o));
    ASSERT_TRUE(solo);
    EXPECT_FALSE((*solo)->consultar(true, LIMITE_TEXTO_CAMPO));
}

}  // namespace
