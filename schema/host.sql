-- The host POS database: the tables and columns that LealtadQuirolan reads and writes.
SET NAMES utf8mb4;

CREATE TABLE configura (
    Dato        VARCHAR(50)  NOT NULL PRIMARY KEY,
    Valor       VARCHAR(255) NULL,
    Tipo        CHAR(1)      NOT NULL DEFAULT 'C',
    Descripcion VARCHAR(100) NOT NULL DEFAULT ''
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE clientes (
    Clave          VARCHAR(20)   NOT NULL PRIMARY KEY,
    Nombre         VARCHAR(120)  NOT NULL DEFAULT '',
    ClaveAdicional VARCHAR(20)   NULL,
    Telefono1      VARCHAR(25)   NOT NULL DEFAULT '',
    Telefono2      VARCHAR(25)   NOT NULL DEFAULT '',
    Calle          VARCHAR(100)  NOT NULL DEFAULT '',
    NumExterior    VARCHAR(40)   NOT NULL DEFAULT '',
    NumInterior    VARCHAR(40)   NOT NULL DEFAULT '',
    Colonia        VARCHAR(100)  NOT NULL DEFAULT '',
    Localidad      VARCHAR(30)   NOT NULL DEFAULT '',
    Estado         VARCHAR(30)   NOT NULL DEFAULT '',
    CP             VARCHAR(10)   NOT NULL DEFAULT '',
    FechaRegistro  DATE          NULL,
    Puntos         DECIMAL(14,2) NULL DEFAULT 0,
    KEY ix_clientes_tarjeta (ClaveAdicional)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE edoctapuntos (
    Id       INT           NOT NULL AUTO_INCREMENT PRIMARY KEY,
    Clave    VARCHAR(20)   NOT NULL,
    Concepto VARCHAR(100)  NOT NULL DEFAULT '',
    Fecha    DATE          NOT NULL,
    Hora     VARCHAR(8)    NOT NULL DEFAULT '00:00:00',
    Entrada  DECIMAL(14,2) NOT NULL DEFAULT 0,
    Salida   DECIMAL(14,2) NOT NULL DEFAULT 0,
    Usuario  VARCHAR(30)   NOT NULL DEFAULT '',
    Ticket   INT           NOT NULL DEFAULT 0,
    KEY ix_edoctapuntos_fecha (Fecha, Ticket),
    KEY ix_edoctapuntos_clave (Clave, Fecha)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE tickets (
    Venta        INT           NOT NULL PRIMARY KEY,
    Fecha        DATE          NOT NULL,
    Hora         TIME          NOT NULL,
    Cliente      VARCHAR(20)   NOT NULL DEFAULT '',
    Total        DECIMAL(14,2) NOT NULL DEFAULT 0,
    Usuario      VARCHAR(30)   NOT NULL DEFAULT '',
    Puntos       DECIMAL(14,2) NOT NULL DEFAULT 0,
    PuntosUsados DECIMAL(14,2) NOT NULL DEFAULT 0,
    CpnId        INT           NOT NULL DEFAULT 0,
    KEY ix_tickets_fecha (Fecha)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE cupones (
    Id              INT           NOT NULL AUTO_INCREMENT PRIMARY KEY,
    IdRemoto        INT           NOT NULL DEFAULT 0,
    Codigo          VARCHAR(30)   NOT NULL DEFAULT '',
    Descripcion     VARCHAR(100)  NOT NULL DEFAULT '',
    Tipo            CHAR(1)       NOT NULL DEFAULT 'D',
    FactorDePuntos  DECIMAL(10,2) NOT NULL DEFAULT 0,
    puntos          DECIMAL(14,2) NOT NULL DEFAULT 0,
    Descuento       DECIMAL(8,2)  NOT NULL DEFAULT 0,
    InicioPromocion DATE          NULL,
    FinPromocion    DATE          NULL,
    KEY ix_cupones_idremoto (IdRemoto)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE productos (
    Clave       VARCHAR(20)   NOT NULL PRIMARY KEY,
    Descripcion VARCHAR(100)  NOT NULL DEFAULT '',
    Precio      DECIMAL(14,2) NOT NULL DEFAULT 0,
    Puntos      DECIMAL(10,2) NOT NULL DEFAULT 0
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
