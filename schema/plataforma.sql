-- The loyalty platform's database: the tables and columns that LealtadQuirolan reads and writes.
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
    id_cliente     INT           NOT NULL,
    operacion      VARCHAR(10)   NOT NULL,
    puntos         DECIMAL(14,2) NOT NULL DEFAULT 0,
    Cancelado      TINYINT       NOT NULL DEFAULT 0,
    Fecha          DATETIME      NOT NULL,
    razon          VARCHAR(255)  NOT NULL DEFAULT '',
    Adicional      TINYINT       NOT NULL DEFAULT 0,
    Ticket         VARCHAR(20)   NOT NULL DEFAULT '',
    Promocion      VARCHAR(30)   NOT NULL DEFAULT '',
    Venta          DECIMAL(14,2) NULL,
    Usuario        VARCHAR(30)   NOT NULL DEFAULT '',
    KEY ix_log_cliente_ticket (id_cliente, Ticket),
    KEY ix_log_fecha (Fecha, Adicional)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- id_promocion is not unique: the platform may hold the same promotion twice.
CREATE TABLE promociones (
    fila           INT           NOT NULL AUTO_INCREMENT PRIMARY KEY,
    id_promocion   INT           NOT NULL,
    codigo         VARCHAR(30)   NULL,
    nombre         VARCHAR(100)  NULL,
    puntos         VARCHAR(20)   NULL,
    descuento      DECIMAL(6,4)  NULL,
    tipo           VARCHAR(30)   NULL,
    fecha_inicio   DATE          NULL,
    fecha_limite   DATE          NULL,
    KEY ix_promociones_id (id_promocion)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
