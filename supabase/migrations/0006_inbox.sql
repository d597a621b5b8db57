-- The shop's inbox of driving-diagnosis reports, for staff only: who sent it
-- (account, name, e-mail), the car (VIN and a title: the label the shop gave
-- it, else the make, model and year last decoded for it), the message, the
-- log (object path in the "logs" bucket, size), the digest's summary (the
-- report without its plotted series) and where the shop stands with it.
-- Staff download the log with an authenticated GET of
-- /storage/v1/object/authenticated/logs/<log_path>.
create view public.diag_reports
with (security_invoker = true, security_barrier = true)
as
select d.id,
       d.created_at,
       d.user_id,
       pr.name as customer_name,
       pr.email as customer_email,
       d.vin,
       coalesce(
         v.label,
         (select nullif(concat_ws(' ', c.vehicle ->> 'Make', c.vehicle ->> 'Model', c.vehicle ->> 'ModelYear'), '')
          from public.connection_reports c
          where c.vin = d.vin and c.vehicle is not null
          order by c.created_at desc
          limit 1)) as vehicle_title,
       d.message,
       d.path as log_path,
       d.size as log_size,
       d.bilan - 'series' as summary,
       d.status
from public.diag_submissions d
left join public.profiles pr on pr.id = d.user_id
left join public.qem_vehicles v on v.vin = d.vin
where (select private.is_staff());

-- Marks a report "nouveau", "vu" or "répondu" (staff only):
-- {"id": report id, "status": …}.
create function public.set_diag_report_status(p jsonb) returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
  uid uuid := private.caller();
  report bigint;
  new_status text;
begin
  if not private.is_staff() then
    raise exception 'permission denied: QEM staff only' using errcode = '42501';
  end if;
  perform private.require_object(p);
  report := private.jbigint(p -> 'id');
  new_status := private.jtext(p -> 'status', 20);
  if report is null then
    raise exception 'id missing' using errcode = '22023';
  end if;
  if new_status is null or new_status not in ('nouveau', 'vu', 'répondu') then
    raise exception 'status must be nouveau, vu or répondu' using errcode = '22023';
  end if;
  update public.diag_submissions set status = new_status, updated_at = now() where id = report;
  if not found then
    raise exception 'no diagnosis report %', report using errcode = 'P0002';
  end if;
  return jsonb_build_object('id', report, 'status', new_status, 'by', uid);
end
$$;
