-- The loyalty platform's database as real installations have it, beside plataforma.sql: nullable
-- columns, movement times with milliseconds, a NULL default for Adicional, single-column keys.
SET NAMES utf8mb4;

CREATE TABLE clientes (
    id_cliente     INT          NOT NULL AUTO_INCREMENT PRIMARY KEY,
    Nombre         VARCHAR(255) NULL,
    Apellidos      VARCHAR(255) NULL,
    Tarjeta        VARCHAR(255) NULL,
    tel_casa       VARCHAR(255) NULL,
    sms_cel        VARCHAR(255) NULL,
    Calle          VARCHAR(255) NULL,
    numero_ext     VARCHAR(255) NULL,
    numero_int     VARCHAR(255) NULL,
    Colonia        VARCHAR(255) NULL,
    Localidad      VARCHAR(255) NULL,
    Estado         VARCHAR(255) NULL,
    CP             VARCHAR(255) NULL,
    fecha_registro DATE         NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE log_saldos (
    id_transaccion INT           NOT NULL AUTO_INCREMENT PRIMARY KEY,
    id_cliente     INT           NULL,
    operacion      VARCHAR(10)   NULL,
    puntos         DECIMAL(14,2) NULL,
    Cancelado      TINYINT       NULL DEFAULT 0,
    Fecha          DATETIME(3)   NULL,
    razon          VARCHAR(255)  NULL,
    Adicional      TINYINT       NULL DEFAULT NULL,
    Ticket         VARCHAR(20)   NULL,
    Promocion      VARCHAR(30)   NULL,
    Venta          DECIMAL(14,2) NULL,
    Usuario        VARCHAR(30)   NULL,
    KEY ix_log_cliente (id_cliente),
    KEY ix_log_ticket (Ticket),
    KEY ix_log_fecha (Fecha)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE promociones (
    fila           INT           NOT NULL AUTO_INCREMENT PRIMARY KEY,
    id_promocion   INT           NULL,
    codigo         VARCHAR(255)  NULL,
    nombre         VARCHAR(255)  NULL,
    puntos         VARCHAR(20)   NULL,
    descuento      DECIMAL(6,4)  NULL,
    tipo           VARCHAR(30)   NULL,
    fecha_inicio   DATE          NULL,
    fecha_limite   DATE          NULL,
    KEY ix_promociones_id (id_promocion)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
