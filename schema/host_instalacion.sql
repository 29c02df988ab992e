-- The host POS database as real installations have it: what LealtadQuirolan must live with beside
-- host.sql. Older installations keep latin1 tables, nullable numbers, texts and times, a NULL
-- default for edoctapuntos.Ticket, their own defaults for the coupon columns and the date of
-- registration, and single-column keys.
SET NAMES utf8mb4;

CREATE TABLE configura (
    Dato        VARCHAR(50)  NOT NULL PRIMARY KEY,
    Valor       VARCHAR(255) NULL,
    Tipo        CHAR(1)      NULL DEFAULT 'C',
    Descripcion VARCHAR(100) NULL
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

CREATE TABLE clientes (
    Clave          VARCHAR(20)   NOT NULL PRIMARY KEY,
    Nombre         VARCHAR(120)  NULL,
    ClaveAdicional VARCHAR(20)   NULL,
    Telefono1      VARCHAR(25)   NULL,
    Telefono2      VARCHAR(25)   NULL,
    Calle          VARCHAR(100)  NULL,
    NumExterior    VARCHAR(40)   NULL,
    NumInterior    VARCHAR(40)   NULL,
    Colonia        VARCHAR(100)  NULL,
    Localidad      VARCHAR(30)   NULL,
    Estado         VARCHAR(30)   NULL,
    CP             VARCHAR(10)   NULL,
    FechaRegistro  DATETIME      NOT NULL DEFAULT CURRENT_TIMESTAMP,
    Puntos         DECIMAL(14,2) NULL,
    KEY ix_clientes_tarjeta (ClaveAdicional)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

CREATE TABLE edoctapuntos (
    Id       INT           NOT NULL AUTO_INCREMENT PRIMARY KEY,
    Clave    VARCHAR(20)   NULL,
    Concepto VARCHAR(100)  NULL,
    Fecha    DATE          NULL,
    Hora     VARCHAR(8)    NULL,
    Entrada  DECIMAL(14,2) NULL,
    Salida   DECIMAL(14,2) NULL,
    Usuario  VARCHAR(30)   NULL,
    Ticket   INT           NULL DEFAULT NULL,
    KEY ix_edoctapuntos_fecha (Fecha),
    KEY ix_edoctapuntos_ticket (Ticket),
    KEY ix_edoctapuntos_clave (Clave)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

CREATE TABLE tickets (
    Venta        INT           NOT NULL PRIMARY KEY,
    Fecha        DATE          NULL,
    Hora         TIME          NULL,
    Cliente      VARCHAR(20)   NULL,
    Total        DECIMAL(14,2) NULL,
    Usuario      VARCHAR(30)   NULL,
    Puntos       DECIMAL(14,2) NULL,
    PuntosUsados DECIMAL(14,2) NULL,
    CpnId        INT           NULL,
    KEY ix_tickets_fecha (Fecha)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

CREATE TABLE cupones (
    Id              INT           NOT NULL AUTO_INCREMENT PRIMARY KEY,
    IdRemoto        INT           NULL,
    Codigo          VARCHAR(30)   NULL,
    Descripcion     VARCHAR(100)  NULL,
    Tipo            CHAR(1)       NULL,
    FactorDePuntos  DECIMAL(10,2) NULL DEFAULT 1,
    puntos          DECIMAL(14,2) NULL,
    Descuento       DECIMAL(8,2)  NULL,
    InicioPromocion DATE          NULL,
    FinPromocion    DATE          NOT NULL DEFAULT '2099-12-31',
    KEY ix_cupones_idremoto (IdRemoto)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

CREATE TABLE productos (
    Clave       VARCHAR(20)   NOT NULL PRIMARY KEY,
    Descripcion VARCHAR(100)  NULL,
    Precio      DECIMAL(14,2) NULL,
    Puntos      DECIMAL(10,2) NULL
) ENGINE=InnoDB DEFAULT CHARSET=latin1;
